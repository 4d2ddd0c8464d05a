#pragma once
// The sign's own font: characters as 16-dot-high bitmaps, eight dots wide for a single-byte
// character and sixteen for a double-byte (GBK) one, made once per character.
//
// How it works: the dots come from the 16-pixel WenQuanYi bitmap song read with FreeType
// (bitmapfont.h), whole dots as in a sign's font ROM. When that font is not installed, a Chinese
// system font is rendered at that size without smoothing instead, and Source() says so.
#include <QFont>
#include <QHash>
#include <QImage>
#include <QString>
#include <string>

#include "tools/ledsim/bitmapfont.h"

namespace ledsim {

class TDotFont {
 public:
  static constexpr int kHeight = 16;
  static constexpr int kByteWidth = 8;

  // The double-byte cell's baseline, and the single-byte one's (one dot higher, so that the
  // font's descenders, three dots deep, stay within the cell).
  static constexpr int kWideBaseline = 14;
  static constexpr int kNarrowBaseline = 13;

  TDotFont();

  // Where the dots come from: the bitmap font's file, or the outline font used without it.
  const QString& Source() const { return source_; }
  bool FromBitmapFont() const { return bitmap_.IsOpen(); }

  // Lights the dots of a row text (GBK bytes) in dots (Format_Grayscale8, 255 = lit), starting
  // at dot row top; byte i starts at dot column i * kByteWidth. Dots outside the image are left.
  void DrawRow(const std::string& text, QImage& dots, int top);

 private:
  const QImage& Glyph(const std::string& character);
  void DrawFromOutline(const std::string& character, QImage& glyph) const;

  TBitmapFont bitmap_;
  QString source_;
  QFont font_;
  QHash<QByteArray, QImage> glyphs_;
};

}  // namespace ledsim
