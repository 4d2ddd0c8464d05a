/*
 * Reads ESC-protocol frames into a sign state, and holds the row, brightness, clock, note and
 * GBK-cutting helpers that the framed protocol also uses. ApplyFrame hands the frame to a TReader,
 * which walks it byte by byte. Bytes outside commands gather into a stray run that becomes one
 * note, and each ESC dispatches on the letter after it. Row and brightness commands go through
 * SetRow and SetBrightness, which check the value before touching the state, so a refused command
 * leaves the state unchanged. SetRow cuts text with CutGbk, which steps by GbkCharacterLength so
 * that no double-byte character is split.
 */
#include "tools/ledsim/signprotocol.h"

#include <algorithm>
#include <cstdio>

#include "support/codepage.h"
#include "tools/ledsim/framesplitter.h"

namespace ledsim {
namespace {

constexpr char kEsc = 0x1B;
constexpr char kCr = 0x0D;

// Bytes below space, and DEL, count as control bytes; SetRow drops them from a row's text.
bool IsControl(unsigned char b) { return b < 0x20 || b == 0x7F; }

class TReader {
 public:
  TReader(const TSignLook& look, std::string_view frame, TSignState& state)
      : look_(look), frame_(frame), state_(state) {}

  // Each pass either adds one non-ESC byte to the stray run or consumes a whole command, and every
  // Command branch moves pos_ forward, so the loop ends. The stray run is closed before each
  // command, which keeps the notes in frame order.
  std::vector<TSignNote> Run() {
    while (pos_ < frame_.size()) {
      if (frame_[pos_] != kEsc) {
        stray_ += frame_[pos_++];
        continue;
      }
      EndStray();
      Command();
    }
    EndStray();
    return std::move(notes_);
  }

 private:
  // Records the frame's bytes from `from` up to `to`, with a reason; shown marks a command that
  // took effect only in part.
  void Note(std::size_t from, std::size_t to, std::string why, bool shown = false) {
    notes_.push_back({std::string(frame_.substr(from, to - from)), std::move(why), shown});
  }
  void EndStray() {
    if (stray_.empty()) return;
    notes_.push_back({std::move(stray_), "not a command"});
    stray_.clear();
  }
  bool Has(std::size_t at) const { return at < frame_.size(); }

  void Command() {
    const std::size_t start = pos_;
    // A lone ESC as the frame's last byte is consumed with a note, and the reading ends.
    if (!Has(start + 1)) {
      pos_ = frame_.size();
      Note(start, pos_, "ESC at the end of the frame");
      return;
    }
    switch (frame_[start + 1]) {
      case 'Q':
        RowCommand(start);
        return;
      case 'C':
        // Only the text is cleared; RowsSeen and WidestSeen keep their values.
        for (std::string& row : state_.Rows) row.clear();
        pos_ = start + 2;
        return;
      case 'B':
        Brightness(start);
        return;
      case kEsc:
        pos_ = start + 1;  // the second ESC may start a command
        Note(start, pos_, "ESC without a command letter");
        return;
      default:
        pos_ = start + 2;
        Note(start, pos_, "not a command letter after ESC");
        return;
    }
  }

  void Brightness(std::size_t start) {
    if (!Has(start + 2)) {
      pos_ = frame_.size();
      Note(start, pos_, "brightness without its level at the end of the frame");
      return;
    }
    // The level byte is read as unsigned, so a byte of 0x10 or above reaches SetBrightness as
    // 16..255 and is refused: ESC B 0x14 notes "brightness 20".
    pos_ = start + 3;
    std::string why;
    if (!SetBrightness(static_cast<unsigned char>(frame_[start + 2]), state_, why)) {
      Note(start, pos_, std::move(why));
    }
  }

  void RowCommand(std::size_t start) {
    // The text runs to CR; an ESC before it starts the next command and leaves this one unfinished.
    std::size_t end = start + 2;
    while (Has(end) && frame_[end] != kCr && frame_[end] != kEsc) ++end;
    // The command stops short when the frame ends without a CR or when an ESC comes first; pos_
    // stays on that ESC, so the next loop pass reads it as a command.
    if (!Has(end) || frame_[end] == kEsc) {
      pos_ = end;
      Note(start, end,
           Has(end) ? "row command without its CR" : "row command cut off at the end of the frame");
      return;
    }
    pos_ = end + 1;
    // ESC Q CR has no letter byte before the CR, so all three bytes are noted.
    if (end == start + 2) {
      Note(start, pos_, "row command without a row letter");
      return;
    }
    // The text lies between the letter and the CR: for ESC Q A H i CR at start 0, end is 5 and the
    // text is the 2 bytes at positions 3..4.
    const std::string_view text = frame_.substr(start + 3, end - start - 3);
    TRowOutcome row = SetRow(look_, frame_[start + 2], text, state_);
    // There is one note per reason, each covering the whole command; Set marks them "shown in
    // part" when the row took the text.
    for (std::string& why : row.Whys) Note(start, pos_, std::move(why), row.Set);
  }

  const TSignLook& look_;
  std::string_view frame_;
  TSignState& state_;
  std::size_t pos_ = 0;
  std::string stray_;
  std::vector<TSignNote> notes_;
};

}  // namespace

TRowOutcome SetRow(const TSignLook& look, char letter, std::string_view text, TSignState& state) {
  // kMaxRows is 4, so only A-D pass, and the refusal returns before any state change.
  if (letter < 'A' || letter >= 'A' + kMaxRows) {
    return {false,
            {"row letter " + PrintableText(std::string_view(&letter, 1)) + " is not one of A-D"}};
  }
  const int row = letter - 'A' + 1;
  // A look with a fixed row count refuses letters beyond it: with Rows 2, letter C gives row 3 and
  // the note names rows A-B.
  if (look.Rows > 0 && row > look.Rows) {
    const std::string last(1, static_cast<char>('A' + look.Rows - 1));
    return {false,
            {std::string("row ") + letter + ": the sign has " +
             (look.Rows == 1 ? std::string("only row A") : "rows A-" + last)}};
  }
  std::vector<std::string> whys;
  std::string kept;
  std::size_t controls = 0;
  for (const char c : text) {
    if (IsControl(static_cast<unsigned char>(c))) {
      ++controls;
    } else {
      kept += c;
    }
  }
  if (controls > 0) {
    whys.push_back(std::string("row ") + letter + ": " + std::to_string(controls) +
                   " control byte(s) in the text not shown");
  }
  // A width of 0 follows what arrives but is still capped at kMaxRowBytes.
  const int width = look.Width > 0 ? std::min(look.Width, kMaxRowBytes) : kMaxRowBytes;
  // Control bytes are removed before the cut, so they never use up width.
  std::string shown = CutGbk(kept, width);
  if (shown.size() < kept.size()) {
    whys.push_back(std::string("row ") + letter + ": " +
                   std::to_string(kept.size() - shown.size()) + " byte(s) beyond the width of " +
                   std::to_string(width) + " not shown");
  }
  // The seen maxima only grow, and only a row that was set updates them.
  state.RowsSeen = std::max(state.RowsSeen, row);
  state.WidestSeen = std::max(state.WidestSeen, static_cast<int>(shown.size()));
  state.Rows[static_cast<std::size_t>(row - 1)] = std::move(shown);
  return {true, std::move(whys)};
}

bool SetBrightness(int level, TSignState& state, std::string& why) {
  // Level is an int, so negative values are refused as well as those above 15.
  if (level < 0 || level > kMaxBrightness) {
    why =
        "brightness " + std::to_string(level) + ": levels are 0-" + std::to_string(kMaxBrightness);
    return false;
  }
  state.Brightness = level;
  return true;
}

std::string FormatClock(const TSignClock& clock) {
  if (!clock.Set) return "not set";
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  // An out-of-range Weekday prints the table's first entry rather than indexing past the table.
  char text[64];
  (void)std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %s", clock.Year,
                      clock.Month, clock.Day, clock.Hour, clock.Minute, clock.Second,
                      kDays[clock.Weekday >= 0 && clock.Weekday < 7 ? clock.Weekday : 0]);
  return text;
}

std::vector<TSignNote> ApplyFrame(const TSignLook& look, std::string_view frame,
                                  TSignState& state) {
  return TReader(look, frame, state).Run();
}

std::string FormatNote(const TSignNote& note) {
  // A note longer than 32 bytes shows its byte count and only its first 32 bytes in hex.
  constexpr std::size_t kShown = 32;
  std::string line = note.Shown ? "shown in part " : "ignored ";
  if (note.Bytes.size() <= kShown) {
    line += HexBytes(note.Bytes);
  } else {
    line += std::to_string(note.Bytes.size()) + " bytes (" +
            HexBytes(std::string_view(note.Bytes).substr(0, kShown)) + " ...)";
  }
  return line + ": " + note.Why;
}

std::size_t GbkCharacterLength(std::string_view text, std::size_t at) {
  // A lead byte that is the last byte, or that is followed by a byte outside the pair ranges,
  // counts as one byte on its own.
  if (at + 1 >= text.size() || !IsLeadByte(static_cast<unsigned char>(text[at]))) return 1;
  const auto second = static_cast<unsigned char>(text[at + 1]);
  return (second >= 0x40 && second <= 0x7E) || second >= 0x80 ? 2 : 1;
}

// Advances by whole characters while the next one fits. For width 3 and text of a one-byte
// character followed by two double-byte ones, keep goes 0, 1, 3 and stops before 5, returning 3
// bytes.
std::string CutGbk(std::string_view text, int width) {
  if (width <= 0) return {};
  std::size_t keep = 0;
  const std::size_t limit = static_cast<std::size_t>(width);
  while (keep < text.size()) {
    const std::size_t next = keep + GbkCharacterLength(text, keep);
    if (next > limit) break;
    keep = next;
  }
  return std::string(text.substr(0, keep));
}

}  // namespace ledsim
