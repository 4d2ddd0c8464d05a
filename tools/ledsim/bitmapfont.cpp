/*
 * Loads one fixed bitmap size of a FreeType face, renders characters as one byte per dot, and
 * places a glyph in a character cell. The library and face are owned and freed by the destructor.
 * Open may be called again: it drops the old face but keeps the library. Glyph returns false until
 * an Open succeeds.
 */
#include "tools/ledsim/bitmapfont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <sys/stat.h>

#include <algorithm>

namespace ledsim {
namespace {

// The index of dot (x, y) in rows of width dots.
std::size_t At(int x, int y, int width) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(x);
}

}  // namespace

TBitmapFont::~TBitmapFont() {
  if (face_) FT_Done_Face(face_);
  if (library_) FT_Done_FreeType(library_);
}

bool TBitmapFont::Open(const std::string& path, int pixelSize, std::string& error) {
  // The old face goes first, so a failed reopen leaves the object with no font rather than the
  // previous one.
  if (face_) {
    FT_Done_Face(face_);
    face_ = nullptr;
  }
  if (!library_ && FT_Init_FreeType(&library_) != 0) {
    library_ = nullptr;
    error = "FreeType cannot start";
    return false;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(library_, path.c_str(), 0, &face) != 0) {
    error = path + ": not a font FreeType can read";
    return false;
  }
  for (int i = 0; i < face->num_fixed_sizes; ++i) {
    // y_ppem is in 26.6 fixed point, and adding 32 before dividing by 64 rounds to whole pixels:
    // 768 gives 12. Only a strike whose rounded size matches exactly is used, so a face with no
    // fixed sizes always fails.
    if ((face->available_sizes[i].y_ppem + 32) / 64 == pixelSize && FT_Select_Size(face, i) == 0) {
      face_ = face;
      return true;
    }
  }
  FT_Done_Face(face);
  error = path + ": no bitmap of " + std::to_string(pixelSize) + " pixels";
  return false;
}

bool TBitmapFont::Glyph(char32_t character, TGlyph& glyph) const {
  if (!face_) return false;
  const FT_UInt index = FT_Get_Char_Index(face_, character);
  // Index 0 is FreeType's missing glyph, so an absent character reports false instead of drawing
  // that box.
  if (index == 0) return false;
  if (FT_Load_Glyph(face_, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return false;
  const FT_GlyphSlot slot = face_->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  TGlyph read;
  read.Width = static_cast<int>(bitmap.width);
  read.Height = static_cast<int>(bitmap.rows);
  read.Left = slot->bitmap_left;
  read.Top = slot->bitmap_top;
  read.Dots.assign(static_cast<std::size_t>(read.Width) * static_cast<std::size_t>(read.Height), 0);
  for (int y = 0; y < read.Height; ++y) {
    // pitch is the byte stride of a row, which can exceed the packed width, so rows are stepped by
    // it rather than by the width.
    const unsigned char* line = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
    for (int x = 0; x < read.Width; ++x) {
      // Mono rows pack eight dots a byte, most significant bit first: dot 10 is bit 5 of byte 1.
      const bool lit = bitmap.pixel_mode == FT_PIXEL_MODE_MONO
                           ? ((line[x / 8] >> (7 - x % 8)) & 1) != 0
                           : line[x] >= 128;  // a grey bitmap: lit from half on
      read.Dots[At(x, y, read.Width)] = lit ? 1 : 0;
    }
  }
  // The caller's glyph changes only on success.
  glyph = std::move(read);
  return true;
}

std::string FindSignFontFile() {
  for (const char* path : {"/usr/share/fonts/X11/misc/wenquanyi_12pt.pcf",
                           "/usr/share/fonts/X11/misc/wenquanyi_12pt.pcf.gz"}) {
    struct stat st {};
    // Regular files only: a directory of that name is skipped, and an empty path means neither
    // exists.
    if (stat(path, &st) == 0 && S_ISREG(st.st_mode)) return path;
  }
  return {};
}

std::vector<std::uint8_t> PlaceInCell(const TGlyph& glyph, int width, int height, int baseline,
                                      bool centre) {
  std::vector<std::uint8_t> cell(static_cast<std::size_t>(std::max(0, width * height)), 0);
  // At(0, Height, Width) is Width * Height, so this checks that the dot vector covers the whole
  // glyph.
  if (width <= 0 || height <= 0 || glyph.Width <= 0 || glyph.Height <= 0 ||
      glyph.Dots.size() < At(0, glyph.Height, glyph.Width)) {
    return cell;
  }
  // The glyph's top bearing sits above the baseline, then it is pulled up to end within the cell
  // and clamped at 0: with a cell 12 high, a baseline of 10, a Top of 11 and a Height of 12, top
  // is -1, then 0.
  int top = baseline - glyph.Top;
  if (top + glyph.Height > height) top = height - glyph.Height;
  if (top < 0) top = 0;
  const int shown = std::min(glyph.Width, width);
  int left = glyph.Left;
  // A bearing that is negative or would overflow the cell is replaced by centring: 8 dots shown in
  // 12 give a left of 2.
  if (centre || left < 0 || left + shown > width) left = (width - shown) / 2;
  for (int y = 0; y < glyph.Height && top + y < height; ++y) {
    for (int x = 0; x < glyph.Width; ++x) {
      if (glyph.Dots[At(x, y, glyph.Width)] == 0) continue;
      // Wider than the cell: column x joins column x * width / glyph width.
      const int column = glyph.Width > width ? x * width / glyph.Width : x;
      cell[At(left + column, top + y, width)] = 1;
    }
  }
  return cell;
}

}  // namespace ledsim
