#pragma once
// The sign's command protocol and the state it keeps.
//
// How it works: a frame is read command by command. ESC "Q", a row letter "A".."D", the row's
// text and CR set that row; ESC "C" clears every row; ESC "B" and a level byte (0..15) set the
// brightness. Everything else in the frame is ignored and reported as a note (the bytes and why),
// and never changes the state. Every frame is read on its own: a command cut off at the end of a
// frame is dropped, never completed by the next frame's bytes, so a row only ever shows bytes of
// the frame that set it.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace ledsim {

inline constexpr int kMaxRows = 4;
// Rows are kept to this many bytes whatever arrives (a frame of random bytes must not make a sign
// thousands of dots wide).
inline constexpr int kMaxRowBytes = 256;
inline constexpr int kMaxBrightness = 15;

enum class TFace { DotMatrix, SevenSegment };

// What the sign looks like: from a model file, or following what arrives (0 = follow).
struct TSignLook {
  TFace Face = TFace::DotMatrix;
  int Rows = 0;   // 1..4; 0: as many rows as have been set
  int Width = 0;  // bytes per row; 0: as wide as the longest row set
};

struct TSignState {
  std::array<std::string, kMaxRows> Rows;  // each row's text as the sign holds it (GBK bytes)
  int RowsSeen = 0;                        // highest row set so far (0: none)
  int WidestSeen = 0;                      // longest row text set so far, in bytes
  int Brightness = kMaxBrightness;
};

// Bytes of a frame the sign ignored, and why ("row E is not a row letter A-D").
struct TSignNote {
  std::string Bytes;
  std::string Why;
};

// Applies one frame to state; returns what was ignored (in frame order). A row text is cut to the
// look's width (or kMaxRowBytes) without splitting a double-byte character; control bytes in a row
// text are left out. Never fails; state only changes through commands that were understood.
std::vector<TSignNote> ApplyFrame(const TSignLook& look, std::string_view frame, TSignState& state);

// "ignored 1b 51 45 0d: row E is not a row letter A-D" (at most 32 bytes in hex, then the count).
std::string FormatNote(const TSignNote& note);

// How many bytes the character at `at` takes: 2 for a GBK lead byte followed by a second byte
// (0x40-0x7E or 0x80-0xFF, as the code page pairs them), else 1.
std::size_t GbkCharacterLength(std::string_view text, std::size_t at);

// The text cut to at most width bytes, a double-byte character never split (a lead byte that
// would lose its second byte is left out too).
std::string CutGbk(std::string_view text, int width);

}  // namespace ledsim
