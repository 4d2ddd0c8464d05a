// The portable part of the precise pauses (support/precisesleep.h): pauses given in milliseconds
// become deadlines on NowNs()'s clock, slept by the system's backend (precisesleep_posix.cpp,
// precisesleep_win32.cpp).
#include "support/precisesleep.h"

namespace precisesleep {
namespace {

constexpr std::int64_t kNsPerMs = 1000000;

std::int64_t DeadlineAfterMs(int milliseconds) {
  return NowNs() + static_cast<std::int64_t>(milliseconds) * kNsPerMs;
}

}  // namespace

void SleepMs(int milliseconds) {
  if (milliseconds <= 0) return;
  SleepUntilNs(DeadlineAfterMs(milliseconds));
}

bool SleepMsInterruptible(int milliseconds, const TWakeSignal& wake) {
  if (wake.IsWoken()) return false;
  if (milliseconds <= 0) return true;
  return SleepUntilNsInterruptible(DeadlineAfterMs(milliseconds), wake);
}

}  // namespace precisesleep
