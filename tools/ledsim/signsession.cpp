/*
 * Runs a sign frame after frame. Take checks the sender's line speed, picks the framed or ESC
 * protocol for the frame, applies it to the session's state, and turns the ignored pieces into
 * capped note lines. Answer rewrites the framed protocol's answers as the reply mode asks, and
 * ShowGarbage fills the rows with what a mismatched line delivers. ShownRows and ShownWidth size
 * both the garbage fill and RowLines, taking their values from the look or, when the look leaves
 * them at 0, from what has arrived.
 */
#include "tools/ledsim/signsession.h"

#include <algorithm>

#include "support/codepage.h"
#include "tools/ledsim/framedprotocol.h"
#include "tools/ledsim/segments.h"

namespace ledsim {

// The garbage seed starts from a random device, so the bytes of --reply garbage differ between
// runs.
TSignSession::TSignSession(const TSessionOptions& options)
    : options_(options), garbageSeed_(std::random_device{}()) {}

int TSignSession::ShownRows() const {
  // The row count is capped at kMaxRows so that Rows can be indexed; with no fixed count, at least
  // one row shows.
  if (options_.Look.Rows > 0) return std::min(options_.Look.Rows, kMaxRows);
  return std::max(state_.RowsSeen, 1);
}

int TSignSession::ShownWidth() const {
  if (options_.Look.Width > 0) return std::min(options_.Look.Width, kMaxRowBytes);
  return std::max(state_.WidestSeen, 8);
}

std::vector<std::string> TSignSession::Take(const TFrame& frame, TSessionAnswer* answer) {
  // The answer is reset first, so a mismatched frame or an ESC frame hands back no bytes.
  if (answer) *answer = {};
  std::vector<std::string> notes;
  const TLineSettings& sign = options_.Line;
  // The check runs only when both speeds are known; a mismatch skips both protocols, so no command
  // takes effect.
  if (sign.Baud > 0 && frame.Sender.Baud > 0 && frame.Sender.Baud != sign.Baud) {
    notes.push_back("sender " + FormatLineSettings(frame.Sender) + ", sign " +
                    FormatLineSettings(sign) + ": the sign cannot read the bytes");
    ShowGarbage(ReceiveAtOtherSettings(frame.Bytes, frame.Sender, sign));
    return notes;
  }
  const TProtocol protocol = options_.Look.Protocol;
  // Auto picks the framed protocol only for a non-empty frame whose first byte is STX.
  const bool framed =
      protocol == TProtocol::Framed ||
      (protocol == TProtocol::Auto && !frame.Bytes.empty() && frame.Bytes[0] == kStx);
  std::vector<TFramedAnswer> answers;
  const std::vector<TSignNote> ignored =
      framed ? ApplyFramedFrame(options_.Look, frame.Bytes, state_, &answers)
             : ApplyFrame(options_.Look, frame.Bytes, state_);
  if (answer) Answer(answers, *answer);
  // Only the first kMaxNotes notes are formatted: 20 notes give 16 lines and then "... and 4
  // more".
  for (std::size_t i = 0; i < ignored.size() && i < kMaxNotes; ++i) {
    notes.push_back(FormatNote(ignored[i]));
  }
  if (ignored.size() > kMaxNotes) {
    notes.push_back("... and " + std::to_string(ignored.size() - kMaxNotes) +
                    " more ignored pieces in this frame");
  }
  return notes;
}

void TSignSession::Answer(const std::vector<TFramedAnswer>& answers, TSessionAnswer& answer) {
  const std::string later =
      options_.ReplyDelayMs > 0 ? " after " + std::to_string(options_.ReplyDelayMs) + " ms" : "";
  for (const TFramedAnswer& one : answers) {
    std::string bytes;
    std::string line;
    switch (options_.Reply) {
      case TReplyMode::Answer:
        bytes = one.Bytes;
        line = "answer: " + one.What + " " + HexBytes(bytes) + later;
        break;
      case TReplyMode::Never:
        line = "answer: none (--reply never, instead of " + one.What + ")";
        break;
      case TReplyMode::Nak:
        bytes = std::string(1, kNak);
        line = "answer: NAK " + HexBytes(bytes) + later + " (--reply nak, instead of " + one.What +
               ")";
        break;
      case TReplyMode::Garbage: {
        // Each answer seeds a generator from the stored seed and stores its first output as the
        // next seed, so successive answers get different bytes.
        std::minstd_rand random(garbageSeed_);
        garbageSeed_ = static_cast<unsigned>(random());
        for (int i = 0; i < 3; ++i) bytes += static_cast<char>(random() & 0xFF);
        line = "answer: garbage " + HexBytes(bytes) + later + " (--reply garbage, instead of " +
               one.What + ")";
        break;
      }
    }
    // The bytes of every answer are appended in order; Never adds only a log line.
    answer.Bytes += bytes;
    answer.Lines.push_back(std::move(line));
  }
}

void TSignSession::ShowGarbage(const std::string& received) {
  // A sign that misreads its line sees no commands, only characters: it shows them row by row
  // (control bytes give nothing to see).
  std::string visible;
  // Keeps printable ASCII and every byte from 0x80 up, so GBK pairs survive.
  for (const char c : received) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7F) visible += c;
  }
  const int width = ShownWidth();
  std::string_view rest = visible;
  // Each row takes the next width's worth of whole characters. Rows left over when the text runs
  // out are set empty, text beyond the last row is dropped, and RowsSeen and WidestSeen are not
  // touched.
  for (int row = 0; row < ShownRows(); ++row) {
    std::string text = CutGbk(rest, width);
    rest.remove_prefix(text.size());
    state_.Rows[static_cast<std::size_t>(row)] = std::move(text);
  }
}

std::vector<std::string> TSignSession::RowLines() const {
  std::vector<std::string> lines;
  const int width = ShownWidth();
  for (int row = 0; row < ShownRows(); ++row) {
    const std::string& text = state_.Rows[static_cast<std::size_t>(row)];
    std::string shown = options_.Look.Face == TFace::SevenSegment ? SevenSegmentText(text, width)
                                                                  : GbkToUtf8(CutGbk(text, width));
    // On an all-blank string, find_last_not_of returns npos, and npos + 1 wraps to 0, which erases
    // the whole string.
    shown.erase(shown.find_last_not_of(' ') + 1);
    lines.push_back(std::string("row ") + static_cast<char>('A' + row) + ":" +
                    (shown.empty() ? "" : " " + shown));
  }
  return lines;
}

std::string TSignSession::ClockLine() const {
  return state_.Clock.Set ? "clock: " + FormatClock(state_.Clock) : std::string();
}

}  // namespace ledsim
