#pragma once
// The sign's command protocol and the state it keeps.
//
// How it works: a frame is read by one of two protocols: the ESC protocol below, or the framed
// protocol of framedprotocol.h (STX, address, length, command, data, CRC, ETX), which a frame that
// begins with STX, or every frame of a sign set to it, is read by (TSignSession chooses). Both
// change the state only through the commands below; the row and brightness rules are shared.
// In the ESC protocol a frame is read command by command. ESC "Q", a row letter "A".."D", the row's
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

// Which protocol the sign reads: by each frame's first byte (STX: framed, else ESC), or always one.
enum class TProtocol { Auto, Esc, Framed };

inline constexpr int kDefaultAddress = 1;

// What the sign looks like and how it reads its line: from a model file, or following what
// arrives (0 = follow).
struct TSignLook {
  TFace Face = TFace::DotMatrix;
  int Rows = 0;   // 1..4; 0: as many rows as have been set
  int Width = 0;  // bytes per row; 0: as wide as the longest row set
  TProtocol Protocol = TProtocol::Auto;
  int Address = kDefaultAddress;  // the framed protocol's address of this sign, 1..255
};

// The date and time a clock command set, as it was given (the sign keeps it; it does not run).
struct TSignClock {
  bool Set = false;
  int Year = 0;  // 2000..2099
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Weekday = 0;  // 0 = Sunday .. 6
  bool operator==(const TSignClock&) const = default;
};

struct TSignState {
  std::array<std::string, kMaxRows> Rows;  // each row's text as the sign holds it (GBK bytes)
  int RowsSeen = 0;                        // highest row set so far (0: none)
  int WidestSeen = 0;                      // longest row text set so far, in bytes
  int Brightness = kMaxBrightness;
  TSignClock Clock;
};

// Bytes of a frame the sign ignored, and why ("row E is not a row letter A-D").
struct TSignNote {
  std::string Bytes;
  std::string Why;
  // The command took effect and the note says what of it does not show (a row cut to the width):
  // "shown in part" rather than "ignored".
  bool Shown = false;
};

// Applies one frame to state; returns what was ignored (in frame order). A row text is cut to the
// look's width (or kMaxRowBytes) without splitting a double-byte character; control bytes in a row
// text are left out. Never fails; state only changes through commands that were understood.
std::vector<TSignNote> ApplyFrame(const TSignLook& look, std::string_view frame, TSignState& state);

struct TRowOutcome {
  bool Set = false;               // the row took the text (perhaps cut)
  std::vector<std::string> Whys;  // what was refused, or what of the text does not show
};
// Sets the row of the letter to text, as both protocols' row commands do: refused (state
// unchanged, one reason) for a letter outside A-D or beyond the look's rows; otherwise the text is
// cut to the look's width (or kMaxRowBytes) without splitting a double-byte character and its
// control bytes are left out, with a reason for each. letter is the one byte that follows the
// command. Returns the reasons, for notes.
TRowOutcome SetRow(const TSignLook& look, char letter, std::string_view text, TSignState& state);
// Sets the brightness; a level above kMaxBrightness is refused (false, why says it).
bool SetBrightness(int level, TSignState& state, std::string& why);
// "2026-12-13 08:30:00 Sun"; "not set" when no clock command has set it.
std::string FormatClock(const TSignClock& clock);

// "ignored 1b 51 45 0d: row E is not a row letter A-D" (at most 32 bytes in hex, then the count);
// "shown in part ..." for a note of a command that took effect.
std::string FormatNote(const TSignNote& note);

// How many bytes the character at `at` takes: 2 for a GBK lead byte followed by a second byte
// (0x40-0x7E or 0x80-0xFF, as the code page pairs them), else 1.
std::size_t GbkCharacterLength(std::string_view text, std::size_t at);

// The text cut to at most width bytes, a double-byte character never split (a lead byte that
// would lose its second byte is left out too).
std::string CutGbk(std::string_view text, int width);

}  // namespace ledsim
