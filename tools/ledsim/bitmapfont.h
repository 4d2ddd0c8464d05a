#pragma once
// A bitmap font file read with FreeType (PCF files included), and a character's dots placed in a
// sign's character cell.
//
// How it works: the sign's font is the 16-pixel WenQuanYi bitmap song (Debian's xfonts-wqy,
// wenquanyi_12pt.pcf), a font of whole dots with GBK coverage, as a sign's font ROM holds one.
// FreeType opens the file at its fixed size and renders each character as a one-bit bitmap; no
// outline is sampled, so every stroke is the font's own dots. A glyph is then put into its cell
// (16 dots high, 8 wide for a single-byte character, 16 for a double-byte one) on the cell's
// baseline; a single-byte character is centred in its cell (the font's Latin letters are of
// varying width, a sign's are not), a double-byte one keeps the font's place (a full-width comma
// stays low and left). A glyph wider than its cell (the font's "W" is 13 dots) is squeezed into it
// by joining neighbouring columns, so no lit dot is lost.
#include <cstdint>
#include <string>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace ledsim {

// One character of a bitmap font: Width x Height dots, row by row, 1 = lit. Left is the dots from
// the pen position to the first column, Top from the baseline up to the first row.
struct TGlyph {
  int Width = 0;
  int Height = 0;
  int Left = 0;
  int Top = 0;
  std::vector<std::uint8_t> Dots;
};

class TBitmapFont {
 public:
  TBitmapFont() = default;
  ~TBitmapFont();
  TBitmapFont(const TBitmapFont&) = delete;
  TBitmapFont& operator=(const TBitmapFont&) = delete;

  // Opens the font file at its fixed size of pixelSize pixels. False and error (the font stays
  // closed) when FreeType cannot read the file or it has no bitmap of that size.
  bool Open(const std::string& path, int pixelSize, std::string& error);
  bool IsOpen() const { return face_ != nullptr; }
  // The dots of the Unicode character; false (glyph unchanged) when the font is closed or has no
  // such character.
  bool Glyph(char32_t character, TGlyph& glyph) const;

 private:
  FT_LibraryRec_* library_ = nullptr;
  FT_FaceRec_* face_ = nullptr;
};

// The sign font's file where Debian's xfonts-wqy puts it; empty when it is not there.
std::string FindSignFontFile();

// The glyph in a cell of width x height dots (row by row, 1 = lit): its baseline on dot row
// baseline, moved up when it would reach below the cell (and cut at the top when taller than the
// cell); centred when centre is set or its own left bearing does not fit, else at that bearing;
// squeezed to the cell's width by joining neighbouring columns when wider. A glyph with fewer
// Dots than Width x Height gives an empty cell.
std::vector<std::uint8_t> PlaceInCell(const TGlyph& glyph, int width, int height, int baseline,
                                      bool centre);

}  // namespace ledsim
