#include "app/window/windowicon.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>

namespace {

// The picture on a 64 x 64 grid, as in packaging/ledtest.svg.
struct Box {
  qreal x, y, w, h, radius;
};
constexpr Box kSegments[] = {{12, 20, 10, 3, 1}, {10, 23, 3, 9, 1}, {21, 23, 3, 9, 1},
                             {12, 31, 10, 3, 1}, {10, 33, 3, 9, 1}, {21, 33, 3, 9, 1},
                             {12, 41, 10, 3, 1}};
constexpr QPointF kDots[] = {{33, 26}, {39, 26}, {45, 26}, {51, 26}, {33, 32},
                             {51, 32}, {33, 38}, {39, 38}, {45, 38}, {51, 38}};

QPixmap Paint(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 64.0, size / 64.0);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x1b, 0x1b, 0x1b));
  painter.drawRoundedRect(QRectF(2, 10, 60, 44), 6, 6);
  painter.setBrush(QColor(0x2a, 0x0a, 0x0a));
  painter.drawRoundedRect(QRectF(6, 14, 52, 36), 3, 3);
  painter.setBrush(QColor(0xff, 0x3b, 0x30));
  for (const Box& s : kSegments)
    painter.drawRoundedRect(QRectF(s.x, s.y, s.w, s.h), s.radius, s.radius);
  for (const QPointF& dot : kDots) painter.drawEllipse(dot, 2, 2);
  painter.setBrush(QColor(0x55, 0x55, 0x55));
  painter.drawRect(QRectF(26, 54, 12, 6));
  return pixmap;
}

}  // namespace

QIcon WindowIcon() {
  QIcon icon;
  for (const int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(Paint(size));
  return icon;
}
