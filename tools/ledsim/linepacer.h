#pragma once
// Takes bytes at the pace of a serial line: a byte is there one character time after the line
// started sending it, and the next one follows it back to back while bytes are waiting.
#include <cstddef>
#include <cstdint>

namespace ledsim {

class TLinePacer {
 public:
  // characterNs: one character's time on the line (above 0).
  explicit TLinePacer(std::int64_t characterNs);

  // Bytes are waiting at nowNs: the line starts sending them now, unless it still is busy.
  void Start(std::int64_t nowNs);
  // How many of the waiting bytes the line has delivered by nowNs (at most max).
  std::size_t Due(std::int64_t nowNs, std::size_t max) const;
  // Takes one delivered byte; returns the time it arrived.
  std::int64_t TakeOne();
  // When to look again while bytes wait: after the next byte, and no sooner than a couple of
  // milliseconds (so that a fast line is read in small batches, not byte by byte).
  std::int64_t NextNs() const;

 private:
  std::int64_t characterNs_;
  std::int64_t freeNs_ = 0;  // when the line finished the last byte taken
};

}  // namespace ledsim
