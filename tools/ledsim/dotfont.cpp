/*
 * Builds each character's 16-dot-high image once and paints rows of GBK text from those images.
 * The constructor opens the bitmap font if it can be found, and otherwise sets up an unsmoothed,
 * fully hinted outline font; source_ records which one is in use. Glyph looks the character's
 * bytes up in glyphs_. On a miss it fills a cell 8 dots wide per byte, using PlaceInCell with the
 * bitmap font or DrawFromOutline without it, then stores the result. DrawRow splits a row into GBK
 * characters and paints each cached image at the column given by its byte offset.
 */
#include "tools/ledsim/dotfont.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "support/codepage.h"
#include "tools/ledsim/signprotocol.h"

namespace ledsim {

TDotFont::TDotFont() {
  const std::string file = FindSignFontFile();
  // The error starts as the not-found text so that source_ explains the fallback even when no file
  // was found and Open never ran; when Open does run and fails, its own error replaces this text.
  std::string error = "WenQuanYi bitmap font (xfonts-wqy) not found";
  if (!file.empty() && bitmap_.Open(file, kHeight, error)) {
    source_ = QString::fromStdString(file);
  } else {
    source_ =
        QStringLiteral("outline font without smoothing (%1)").arg(QString::fromStdString(error));
  }
  font_.setFamilies({QStringLiteral("WenQuanYi Zen Hei Sharp"),
                     QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                     QStringLiteral("Droid Sans Fallback")});
  font_.setPixelSize(kHeight - 1);
  font_.setStyleStrategy(QFont::NoAntialias);
  font_.setHintingPreference(QFont::PreferFullHinting);
}

const QImage& TDotFont::Glyph(const std::string& character) {
  const QByteArray key(character.data(), static_cast<qsizetype>(character.size()));
  auto found = glyphs_.constFind(key);
  // The returned reference points into glyphs_, so a caller has to use it before the next Glyph
  // call, because that call may insert into the hash.
  if (found != glyphs_.constEnd()) return *found;
  // The cell width comes from the byte count: "A" gives 8 dots, and a two-byte GBK character gives
  // 16.
  const int width = kByteWidth * static_cast<int>(character.size());
  QImage glyph(width, kHeight, QImage::Format_Grayscale8);
  glyph.fill(0);
  if (bitmap_.IsOpen()) {
    // Only the first UTF-16 unit is looked up. A character that decodes to nothing leaves the cell
    // blank, and that blank cell is still cached.
    const std::u16string text = GbkToUtf16(character);  // GBK lies within 16 bits
    TGlyph dots;
    if (!text.empty() && bitmap_.Glyph(text[0], dots)) {
      // Double-byte glyphs sit on baseline 14 and keep the font's own horizontal place;
      // single-byte glyphs sit on baseline 13 and are centred.
      const bool wide = character.size() > 1;
      const std::vector<std::uint8_t> cell =
          PlaceInCell(dots, width, kHeight, wide ? kWideBaseline : kNarrowBaseline, !wide);
      for (int y = 0; y < kHeight; ++y) {
        uchar* line = glyph.scanLine(y);
        for (int x = 0; x < width; ++x) {
          // PlaceInCell returns width × kHeight dots row by row, so dot (x, y) is at y * width +
          // x, and any lit dot becomes 255.
          line[x] = cell[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(x)] != 0
                        ? 255
                        : 0;
        }
      }
    }
  } else {
    DrawFromOutline(character, glyph);
  }
  return *glyphs_.insert(key, glyph);
}

void TDotFont::DrawFromOutline(const std::string& character, QImage& glyph) const {
  const QString text = QString::fromStdU16String(GbkToUtf16(character));
  const int width = glyph.width();
  // A space is never painted and stays an all-dark cell.
  if (character != " ") {
    // A glyph wider than its cell is narrowed to fit, as a sign's font draws a wide letter ("W")
    // in its eight dots.
    QFont font = font_;
    const int advance = QFontMetrics(font).horizontalAdvance(text);
    // The stretch scales in proportion to the overflow: an advance of 12 in an 8-dot cell gives
    // 100 * 8 / 12 = 66 percent, and it never goes below 50.
    if (advance > width) font.setStretch(std::max(50, 100 * width / advance));
    QPainter painter(&glyph);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(glyph.rect(), Qt::AlignCenter, text);
  }
  // Without smoothing the font gives whole dots already; a threshold keeps it so whatever the
  // font engine does.
  for (int y = 0; y < kHeight; ++y) {
    uchar* line = glyph.scanLine(y);
    for (int x = 0; x < width; ++x) line[x] = line[x] >= 128 ? 255 : 0;
  }
}

void TDotFont::DrawRow(const std::string& text, QImage& dots, int top) {
  QPainter painter(&dots);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t length = GbkCharacterLength(text, at);
    // The column follows the byte offset, so a double-byte character at byte 3 starts at column 24
    // and covers 16 columns.
    const int left = static_cast<int>(at) * kByteWidth;
    // Drawing stops at the first character that would start past the right edge; a glyph that
    // starts inside the image but runs past it is clipped by the painter.
    if (left >= dots.width()) break;
    painter.drawImage(left, top, Glyph(text.substr(at, length)));
    at += length;
  }
}

}  // namespace ledsim
