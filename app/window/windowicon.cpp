#include "app/window/windowicon.h"

#include <QColor>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <map>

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

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128};
constexpr int kLargest = 128;

// Paints the picture when a size of it is first asked for and keeps it: a window manager asks for
// the sizes as the window is created, and a platform that shows no icon never asks, so the window
// does not paint six pictures on its way to the screen for nothing.
class TWindowIconEngine : public QIconEngine {
 public:
  QPixmap pixmap(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
    const int side = Side(size);
    if (side <= 0) return QPixmap();
    auto painted = painted_.find(side);
    if (painted == painted_.end()) painted = painted_.emplace(side, Paint(side)).first;
    return painted->second;
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const QPixmap picture = pixmap(rect.size(), mode, state);
    const QSize shown = picture.size();
    painter->drawPixmap(rect.x() + (rect.width() - shown.width()) / 2,
                        rect.y() + (rect.height() - shown.height()) / 2, picture);
  }
  QSize actualSize(const QSize& size, QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
    const int side = Side(size);
    return {side, side};
  }
  QList<QSize> availableSizes(QIcon::Mode /*mode*/, QIcon::State /*state*/) override {
    QList<QSize> sizes;
    for (const int side : kSizes) sizes.append(QSize(side, side));
    return sizes;
  }
  QString key() const override { return QStringLiteral("ledtest-window-icon"); }
  QIconEngine* clone() const override { return new TWindowIconEngine(*this); }

 private:
  // A square picture in the size asked for, never larger than the largest listed size.
  static int Side(const QSize& size) { return std::min({size.width(), size.height(), kLargest}); }

  std::map<int, QPixmap> painted_;
};

}  // namespace

QIcon WindowIcon() { return QIcon(new TWindowIconEngine); }
