/*
 * Paints a sign's picture into a Qt widget, either as a grid of dot-matrix LEDs or as slanted
 * seven-segment digits. SetPicture stores the picture and, when it differs from the current one,
 * rebuilds the dot images through DrawDots before asking for a repaint. paintEvent then chooses a
 * painter by face. For a dot matrix, the rows are rendered once into a grayscale image, coloured,
 * then scaled under a cached tile with a round hole. Seven-segment digits are drawn as paths on
 * every paint.
 */
#include "tools/ledsim/signview.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "tools/ledsim/segments.h"

namespace ledsim {
namespace {

const QColor kBackground(0, 0, 0);
const QColor kDarkLed(48, 6, 6);
const QColor kDarkSegment(36, 8, 8);

// Compares only what the drawing uses, so changes elsewhere in the state, such as the clock, cause
// no redraw.
bool SamePicture(const TSignPicture& a, const TSignPicture& b) {
  return a.Rows == b.Rows && a.Width == b.Width && a.Look.Face == b.Look.Face &&
         a.State.Brightness == b.State.Brightness && a.State.Rows == b.State.Rows;
}

// A digit's segments in a cell of height 1 and width 0.6 (origin top left), as polygons.
QPainterPath SegmentPath(int segment) {
  // Each piece is a hexagon with pointed ends; index 0 is the top segment, then clockwise 1 to 5
  // from top right to top left, and any other index is the middle segment.
  constexpr double w = 0.6, h = 1.0, t = 0.1, m = 0.06;  // width, height, thickness, margin
  auto horizontal = [&](double y) {
    QPainterPath p;
    p.moveTo(m + t / 2, y);
    p.lineTo(m + t, y - t / 2);
    p.lineTo(w - m - t, y - t / 2);
    p.lineTo(w - m - t / 2, y);
    p.lineTo(w - m - t, y + t / 2);
    p.lineTo(m + t, y + t / 2);
    p.closeSubpath();
    return p;
  };
  auto vertical = [&](double x, double y0, double y1) {
    QPainterPath p;
    p.moveTo(x, y0 + t / 2);
    p.lineTo(x + t / 2, y0 + t);
    p.lineTo(x + t / 2, y1 - t);
    p.lineTo(x, y1 - t / 2);
    p.lineTo(x - t / 2, y1 - t);
    p.lineTo(x - t / 2, y0 + t);
    p.closeSubpath();
    return p;
  };
  const double top = m + t / 2, middle = h / 2, bottom = h - m - t / 2;
  const double left = m + t / 2, right = w - m - t / 2;
  switch (segment) {
    case 0:
      return horizontal(top);
    case 1:
      return vertical(right, top, middle);
    case 2:
      return vertical(right, middle, bottom);
    case 3:
      return horizontal(bottom);
    case 4:
      return vertical(left, middle, bottom);
    case 5:
      return vertical(left, top, middle);
    default:
      return horizontal(middle);
  }
}

}  // namespace

TSignView::TSignView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("sign"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Starts at one row of eight bytes, so the widget has something to paint before the first
  // SetPicture.
  picture_.Rows = 1;
  picture_.Width = 8;
  DrawDots();
}

QSize TSignView::sizeHint() const { return {720, 240}; }
QSize TSignView::minimumSizeHint() const { return {160, 60}; }

void TSignView::SetPicture(const TSignPicture& picture) {
  if (SamePicture(picture, picture_)) return;
  picture_ = picture;
  DrawDots();
  update();
}

QColor TSignView::LitColor() const {
  // Brightness maps linearly to 30-100% red: level 0 gives 0.3 and level 15 gives 1.0, so even the
  // lowest level stays visible. Out-of-range levels are clamped.
  const double f = 0.3 + 0.7 * std::clamp(picture_.State.Brightness, 0, kMaxBrightness) /
                             static_cast<double>(kMaxBrightness);
  return QColor::fromRgbF(static_cast<float>(f), static_cast<float>(0.12 * f),
                          static_cast<float>(0.08 * f));
}

void TSignView::DrawDots() {
  if (picture_.Look.Face != TFace::DotMatrix) {
    dots_ = QImage();
    colored_ = QImage();
    return;
  }
  // The image size is the picture's width and row count, each at least 1, times the font's cell
  // size.
  const int columns = std::max(1, picture_.Width) * TDotFont::kByteWidth;
  const int lines = std::max(1, picture_.Rows) * TDotFont::kHeight;
  dots_ = QImage(columns, lines, QImage::Format_Grayscale8);
  dots_.fill(0);
  // Rows beyond kMaxRows are not drawn, since the state holds only four.
  for (int row = 0; row < picture_.Rows && row < kMaxRows; ++row) {
    font_.DrawRow(picture_.State.Rows[static_cast<std::size_t>(row)], dots_,
                  row * TDotFont::kHeight);
  }
  colored_ = QImage(columns, lines, QImage::Format_RGB32);
  // The lit colour is baked into colored_ here, which is why a change of brightness counts as a
  // different picture.
  const QRgb lit = LitColor().rgb();
  const QRgb dark = kDarkLed.rgb();
  for (int y = 0; y < lines; ++y) {
    const uchar* from = dots_.constScanLine(y);
    auto* to = reinterpret_cast<QRgb*>(colored_.scanLine(y));
    for (int x = 0; x < columns; ++x) to[x] = from[x] != 0 ? lit : dark;
  }
}

void TSignView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(rect(), kBackground);
  if (picture_.Look.Face == TFace::DotMatrix) {
    PaintDotMatrix(painter);
  } else {
    PaintSevenSegment(painter);
  }
}

void TSignView::PaintDotMatrix(QPainter& painter) {
  if (colored_.isNull()) return;
  const int columns = colored_.width();
  const int lines = colored_.height();
  // Pitch is the whole number of pixels per LED that fits inside a 4-pixel margin on each side,
  // and is at least 1.
  const int pitch = std::max(1, std::min((width() - 8) / columns, (height() - 8) / lines));
  const QRect area((width() - columns * pitch) / 2, (height() - lines * pitch) / 2, columns * pitch,
                   lines * pitch);
  painter.drawImage(area, colored_);  // whole-dot scaling: each LED one pitch-sized square
  if (pitch < 3) return;              // too small for round dots: squares it is
  // The hole tile is rebuilt only when the pitch changes, as on a resize.
  if (holePitch_ != pitch) {
    QImage tile(pitch, pitch, QImage::Format_ARGB32_Premultiplied);
    tile.fill(kBackground);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    // Clear mode makes the ellipse transparent, so the tile is black around a round opening
    // through which the coloured square shows.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const double inset = std::max(0.5, pitch * 0.12);
    p.drawEllipse(QRectF(inset, inset, pitch - 2 * inset, pitch - 2 * inset));
    p.end();
    hole_ = QPixmap::fromImage(tile);
    holePitch_ = pitch;
  }
  // Tiling starts at the area's corner, which puts one hole over each LED square.
  painter.drawTiledPixmap(area, hole_, QPoint(0, 0));
}

void TSignView::PaintSevenSegment(QPainter& painter) {
  const int count = std::max(1, picture_.Width);
  // Cell height is limited both by the widget's height and by its width, where each digit needs
  // 0.68 of a cell height plus a 0.1 allowance; the result is then divided among the rows.
  const double cellHeight = std::min((height() - 16) * 1.0, (width() - 16) / (count * 0.68 + 0.1)) /
                            std::max(1, picture_.Rows);
  // Cells of 4 pixels or less are not drawn at all.
  if (cellHeight <= 4) return;
  const double cellWidth = cellHeight * 0.68;
  const double left = (width() - count * cellWidth) / 2;
  const double top = (height() - cellHeight * picture_.Rows) / 2;
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QColor lit = LitColor();
  for (int row = 0; row < picture_.Rows && row < kMaxRows; ++row) {
    const std::vector<TDigit> digits =
        SevenSegmentDigits(picture_.State.Rows[static_cast<std::size_t>(row)], count);
    for (int i = 0; i < count; ++i) {
      QTransform place;
      // Each cell is moved into place, scaled by the cell height in both directions, then sheared;
      // the 0.08 shift keeps the slant inside the cell.
      place.translate(left + i * cellWidth + cellHeight * 0.06, top + row * cellHeight);
      place.scale(cellHeight, cellHeight);
      place.shear(-0.08, 0);  // the slant of a real tube
      place.translate(0.08, 0);
      for (int segment = 0; segment < 7; ++segment) {
        // Bit n of Segments lights segment n, which matches SegmentPath's indices.
        const bool on = (digits[static_cast<std::size_t>(i)].Segments >> segment) & 1u;
        painter.setBrush(on ? lit : kDarkSegment);
        painter.drawPath(place.map(SegmentPath(segment)));
      }
      painter.setBrush(digits[static_cast<std::size_t>(i)].Point ? lit : kDarkSegment);
      // The point sits at the digit's right edge near its base, at 0.6 of a cell height from the
      // cell's left.
      painter.drawEllipse(place.map(QPointF(0.6, 0.92)), cellHeight * 0.05, cellHeight * 0.05);
    }
  }
}

}  // namespace ledsim
