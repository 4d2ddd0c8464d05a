/*
 * Splits a timed stream of received bytes into frames and formats them as log lines. Add first
 * lets Poll close a frame that has been idle for the gap. It then appends the bytes, opening a
 * frame when none is open and giving it an index, a start time, the gap since the previous start
 * and a sender. A frame that reaches kMaxFrameBytes closes at once and passes its sender on
 * through nextSender_ with carried_ set; that carried sender is dropped when Poll sees a pause or
 * Flush runs. DeadlineNs tells the caller when the next Poll can close a frame.
 */
#include "tools/ledsim/framesplitter.h"

#include <cstdio>

#include "support/codepage.h"
#include "tools/ledsim/signprotocol.h"

namespace ledsim {

TFrameSplitter::TFrameSplitter(std::int64_t idleGapNs)
    : idleGapNs_(idleGapNs < 1 ? 1 : idleGapNs) {}

std::vector<TFrame> TFrameSplitter::Add(std::int64_t nowNs, std::string_view bytes) {
  std::vector<TFrame> closed;
  if (bytes.empty()) return closed;
  // Polling first means bytes that arrive after a long pause start a new frame instead of joining
  // the stale one.
  if (std::optional<TFrame> idle = Poll(nowNs)) closed.push_back(std::move(*idle));
  while (!bytes.empty()) {
    if (!open_) {
      open_ = true;
      current_ = TFrame{};
      current_.Index = ++count_;
      current_.StartNs = nowNs;
      // The gap runs from start to start: frames starting at 100 ms and 630 ms give 530 ms.
      current_.GapNs = previousStartNs_ < 0 ? -1 : nowNs - previousStartNs_;
      current_.Sender = nextSender_;
      // Resetting nextSender_ after it is used means preset settings apply to one frame only.
      nextSender_ = TLineSettings{};
      carried_ = false;
      previousStartNs_ = nowNs;
    }
    const std::size_t room = kMaxFrameBytes - current_.Bytes.size();
    // For example, 70000 bytes arriving into an empty frame close one frame of 65536 bytes and
    // leave 4464 bytes in the open frame.
    const std::size_t taken = bytes.size() < room ? bytes.size() : room;
    current_.EndNs = nowNs;
    current_.Bytes.append(bytes.substr(0, taken));
    bytes.remove_prefix(taken);
    if (current_.Bytes.size() >= kMaxFrameBytes) {
      nextSender_ = current_.Sender;  // the line has not paused: the same sender goes on
      carried_ = true;
      closed.push_back(Close());
    }
  }
  return closed;
}

std::optional<TFrame> TFrameSplitter::Poll(std::int64_t nowNs) {
  // The pause is measured from the end of the frame that was cut, so a carried sender survives any
  // gap shorter than the idle gap.
  if (!open_ && carried_ && nowNs - previousEndNs_ >= idleGapNs_) {
    nextSender_ = TLineSettings{};  // the line paused after a cut: the next sender is read anew
    carried_ = false;
  }
  if (open_ && nowNs - current_.EndNs >= idleGapNs_) return Close();
  return std::nullopt;
}

std::optional<TFrame> TFrameSplitter::Flush() {
  nextSender_ = TLineSettings{};
  carried_ = false;
  if (open_) return Close();
  return std::nullopt;
}

std::int64_t TFrameSplitter::DeadlineNs() const { return open_ ? current_.EndNs + idleGapNs_ : -1; }

void TFrameSplitter::SetSender(const TLineSettings& sender) {
  if (open_) {
    current_.Sender = sender;
    return;
  }
  nextSender_ = sender;
  // Settings that are set explicitly replace a carried sender, so clearing carried_ keeps a later
  // pause from dropping them.
  carried_ = false;
}

TFrame TFrameSplitter::Close() {
  open_ = false;
  previousEndNs_ = current_.EndNs;
  TFrame done = std::move(current_);
  current_ = TFrame{};
  return done;
}

std::string HexBytes(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // A blank goes only between bytes, so one byte gives "1b" with no leading blank.
    if (!out.empty()) out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

std::string PrintableText(std::string_view bytes) {
  // GBK second bytes are 0x40 and above, so replacing control bytes never splits a character.
  std::string visible(bytes);
  for (char& c : visible) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above, which include every GBK byte, are never replaced.
    if (b < 0x20 || b == 0x7F) c = '.';
  }
  return GbkToUtf8(visible);
}

std::string FormatFrameLine(const TFrame& frame, std::int64_t originNs, std::size_t maxShown) {
  const std::int64_t sinceOrigin = frame.StartNs - originNs;
  char head[128];
  if (frame.GapNs < 0) {
    (void)std::snprintf(head, sizeof head, "#%d t=%lld.%06lld gap=- len=%zu hex=", frame.Index,
                        static_cast<long long>(sinceOrigin / 1000000000),
                        static_cast<long long>((sinceOrigin % 1000000000) / 1000),
                        frame.Bytes.size());
  } else {
    (void)std::snprintf(head, sizeof head,
                        "#%d t=%lld.%06lld gap=%lld.%03lld len=%zu hex=", frame.Index,
                        static_cast<long long>(sinceOrigin / 1000000000),
                        static_cast<long long>((sinceOrigin % 1000000000) / 1000),
                        static_cast<long long>(frame.GapNs / 1000000),
                        static_cast<long long>((frame.GapNs % 1000000) / 1000), frame.Bytes.size());
  }
  if (frame.Bytes.size() <= maxShown) {
    return std::string(head) + HexBytes(frame.Bytes) + " text=" + PrintableText(frame.Bytes);
  }
  const std::string_view shown = std::string_view(frame.Bytes).substr(0, maxShown);
  return std::string(head) + HexBytes(shown) +
         " ... text=" + PrintableText(CutGbk(frame.Bytes, static_cast<int>(maxShown))) + " ...";
}

}  // namespace ledsim
