#pragma once
// The sign's own font: characters as 16-dot-high bitmaps, eight dots wide for a single-byte
// character and sixteen for a double-byte (GBK) one, made once per character from a Chinese
// system font rendered at that size without smoothing (as a sign's font ROM holds them).
#include <QFont>
#include <QHash>
#include <QImage>
#include <string>

namespace ledsim {

class TDotFont {
 public:
  static constexpr int kHeight = 16;
  static constexpr int kByteWidth = 8;

  TDotFont();

  // Lights the dots of a row text (GBK bytes) in dots (Format_Grayscale8, 255 = lit), starting
  // at dot row top; byte i starts at dot column i * kByteWidth. Dots outside the image are left.
  void DrawRow(const std::string& text, QImage& dots, int top);

 private:
  const QImage& Glyph(const std::string& character);

  QFont font_;
  QHash<QByteArray, QImage> glyphs_;
};

}  // namespace ledsim
