#pragma once
// The sign as a whole: its look, the line it is set up for, and its state, frame after frame.
//
// How it works: each frame is first checked against the sign's line: when the sender's speed
// differs from the sign's, the sign cannot read the bytes and shows what its receiver made of them
// (garbage), and a note says why. Otherwise the frame's commands are applied, by the framed
// protocol (framedprotocol.h) when the sign is set to it or, left to choose, when the frame begins
// with STX, else by the ESC protocol (signprotocol.h), and every ignored piece becomes a note. Both
// the headless output and the window show the notes under the frame's line and draw or print the
// rows from State(). The framed protocol's answers (framedprotocol.h) are handed back as bytes for
// the port to send, changed as the reply mode says (never: none; nak: NAK for every answer;
// garbage: three random bytes for every answer), with one log line per answer.
#include <random>
#include <string>
#include <vector>

#include "tools/ledsim/framedprotocol.h"
#include "tools/ledsim/framesplitter.h"
#include "tools/ledsim/lineformat.h"
#include "tools/ledsim/signprotocol.h"

namespace ledsim {

// How the sign answers the frames sent to it.
enum class TReplyMode { Answer, Never, Nak, Garbage };

struct TSessionOptions {
  TSignLook Look;
  TLineSettings Line;  // the sign's line; Baud 0: no speed set, every sender is read
  TReplyMode Reply = TReplyMode::Answer;
  int ReplyDelayMs = 0;  // only told in the log lines; the port waits
};

// What the sign sends back for one piece: the bytes, and one log line per answer
// ("answer: ACK 06", "answer: NAK 15 (--reply nak, instead of ACK)").
struct TSessionAnswer {
  std::string Bytes;
  std::vector<std::string> Lines;
};

class TSignSession {
 public:
  explicit TSignSession(const TSessionOptions& options);

  // At most this many notes per frame, then one line that counts the rest.
  static constexpr std::size_t kMaxNotes = 16;

  // Reads one frame into the sign; returns the notes for the frame log. When answer is given it
  // receives what the sign sends back (empty Bytes: nothing).
  std::vector<std::string> Take(const TFrame& frame, TSessionAnswer* answer = nullptr);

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
  void Answer(const std::vector<TFramedAnswer>& answers, TSessionAnswer& answer);

  TSessionOptions options_;
  TSignState state_;
  unsigned garbageSeed_;  // --reply garbage's bytes
};

}  // namespace ledsim
