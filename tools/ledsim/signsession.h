#pragma once
// The sign as a whole: its look, the line it is set up for, and its state, frame after frame.
//
// How it works: each frame is first checked against the sign's line: when the sender's speed
// differs from the sign's, the sign cannot read the bytes and shows what its receiver made of them
// (garbage), and a note says why. Otherwise the frame's commands are applied, by the framed
// protocol (framedprotocol.h) when the sign is set to it or, left to choose, when the frame begins
// with STX, else by the ESC protocol (signprotocol.h), and every ignored piece becomes a note. Both
// the headless output and the window show the notes under the frame's line and draw or print the
// rows from State().
#include <string>
#include <vector>

#include "tools/ledsim/framesplitter.h"
#include "tools/ledsim/lineformat.h"
#include "tools/ledsim/signprotocol.h"

namespace ledsim {

struct TSessionOptions {
  TSignLook Look;
  TLineSettings Line;  // the sign's line; Baud 0: no speed set, every sender is read
};

class TSignSession {
 public:
  explicit TSignSession(const TSessionOptions& options);

  // At most this many notes per frame, then one line that counts the rest.
  static constexpr std::size_t kMaxNotes = 16;

  // Reads one frame into the sign; returns the notes for the frame log.
  std::vector<std::string> Take(const TFrame& frame);

  const TSignState& State() const { return state_; }
  const TSessionOptions& Options() const { return options_; }
  // How many rows and bytes per row the sign shows: the look's, or what has arrived so far
  // (at least one row of eight).
  int ShownRows() const;
  int ShownWidth() const;
  // One line per shown row, "row A: TEXT": what the sign shows of the row, in UTF-8, without
  // trailing blanks (a seven-segment display's digits as text, see segments.h).
  std::vector<std::string> RowLines() const;
  // "clock: 2026-12-13 08:30:00 Sun" once a clock command has set the clock; empty before.
  std::string ClockLine() const;

 private:
  void ShowGarbage(const std::string& received);

  TSessionOptions options_;
  TSignState state_;
};

}  // namespace ledsim
