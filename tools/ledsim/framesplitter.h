#pragma once
// Frames of the virtual display: the bytes that arrive on the line, split at idle gaps.
//
// How it works: bytes join the open frame while they keep coming; once no byte has arrived for the
// idle gap, the frame is closed. A frame carries the arrival time of its first and last byte and
// the gap since the first byte of the previous frame (the sender's pacing: a write, its 30 ms and a
// SLEEP(n) put n + 30 ms between the starts of two frames). Formatting turns a frame into one line:
// time, gap, length, the bytes in hex and the printable text decoded from GBK.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/ledsim/lineformat.h"

namespace ledsim {

struct TFrame {
  int Index = 0;             // 1, 2, ... in arrival order
  std::int64_t StartNs = 0;  // arrival of the first byte (monotonic clock)
  std::int64_t EndNs = 0;    // arrival of the last byte
  std::int64_t GapNs = -1;   // StartNs minus the previous frame's StartNs; -1 for the first frame
  std::string Bytes;
  TLineSettings Sender;  // what the sender had set when the frame began (Baud 0: not read)
};

class TFrameSplitter {
 public:
  // A frame that reaches this many bytes ends there, as if the line had paused: a sender that
  // never pauses gives frames of exactly this size instead of one that grows without end. The
  // next byte starts the next frame, which keeps the sender's line settings.
  static constexpr std::size_t kMaxFrameBytes = 65536;

  // idleGapNs below 1 counts as 1.
  explicit TFrameSplitter(std::int64_t idleGapNs);

  // Bytes that arrived at nowNs. Returns every frame they close, oldest first: the open frame
  // when it had already been idle for the gap, and each frame that the bytes fill to
  // kMaxFrameBytes (however many bytes come at once); the rest stays in the open frame. Empty
  // bytes change nothing. Each returned frame has to be read: none is kept here.
  std::vector<TFrame> Add(std::int64_t nowNs, std::string_view bytes);
  // Closes and returns the open frame when it has been idle for the gap at nowNs.
  std::optional<TFrame> Poll(std::int64_t nowNs);
  // Closes and returns the open frame at once (the sender closed the port, or the program ends).
  std::optional<TFrame> Flush();
  // When the open frame will be idle for the gap; -1 when no frame is open.
  std::int64_t DeadlineNs() const;
  bool IsOpen() const { return open_; }
  // Records the sender's line settings in the open frame, or when none is open, in the frame the
  // next bytes start.
  void SetSender(const TLineSettings& sender);

 private:
  TFrame Close();

  std::int64_t idleGapNs_;
  bool open_ = false;
  TFrame current_;
  // For the next frame: set ahead, or kept from a frame cut at the bound (carried_, dropped once
  // the line pauses).
  TLineSettings nextSender_;
  bool carried_ = false;
  int count_ = 0;
  std::int64_t previousStartNs_ = -1;
  std::int64_t previousEndNs_ = -1;
};

// "1b 51 41" (lower-case, blank-separated); empty for no bytes.
std::string HexBytes(std::string_view bytes);
// The bytes decoded from GBK to UTF-8, each control byte (below 0x20, and 0x7F) shown as ".".
std::string PrintableText(std::string_view bytes);
// One line: "#3 t=1.234567 gap=530.125 len=5 hex=1b 51 41 31 0d text=.QA1."
// t is seconds since originNs, gap in milliseconds ("-" for the first frame). A frame longer than
// maxShown bytes shows its first maxShown bytes, each list followed by " ..." (len is the whole).
std::string FormatFrameLine(const TFrame& frame, std::int64_t originNs,
                            std::size_t maxShown = std::string::npos);

}  // namespace ledsim
