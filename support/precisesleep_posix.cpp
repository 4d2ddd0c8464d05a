// Precise pauses on Linux (support/precisesleep.h): clock_nanosleep to absolute deadlines with
// the timer slack lowered by prctl, and an eventfd as the wake signal.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "support/precisesleep.h"

namespace precisesleep {
namespace {

constexpr std::int64_t kNsPerMs = 1000000;
constexpr std::int64_t kNsPerSec = 1000000000;
// The interruptible sleep waits on the eventfd until this close to the deadline, then finishes
// with the absolute sleep (a poll timeout may fire a little late; the absolute sleep does not).
constexpr std::int64_t kFinalStretchNs = kNsPerMs;
timespec ToTimespec(std::int64_t ns) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(ns / kNsPerSec);
  ts.tv_nsec = static_cast<long>(ns % kNsPerSec);
  return ts;
}

// The absolute sleep ends this much before the deadline and the rest is waited by reading the
// clock: waking a thread (and an idle processor) takes tens to hundreds of microseconds, which
// would otherwise be added to every pause.
constexpr std::int64_t kSpinNs = 200000;

// Sleeps to deadline - kSpinNs, then reads the clock until the deadline. False when keepGoing
// (checked after every interrupted sleep) says to stop.
template <typename KeepGoing>
bool SleepThenSpin(std::int64_t deadlineNs, KeepGoing keepGoing) {
  const timespec early = ToTimespec(deadlineNs - kSpinNs);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &early, nullptr) == EINTR) {
    if (!keepGoing()) return false;
  }
  while (NowNs() < deadlineNs) {
  }
  return true;
}

}  // namespace

std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * kNsPerSec + ts.tv_nsec;
}

void LowerTimerSlack() {
  thread_local bool lowered = false;
  if (lowered) return;
  lowered = true;
  prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);  // 1 us; failure leaves the default slack
}

void SleepUntilNs(std::int64_t deadlineNs) {
  LowerTimerSlack();
  SleepThenSpin(deadlineNs, [] { return true; });
}

TWakeSignal::TWakeSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TWakeSignal::~TWakeSignal() {
  if (fd_ >= 0) close(fd_);
}

void TWakeSignal::Wake() const {
  if (fd_ < 0) return;
  const std::uint64_t one = 1;
  // Async-signal-safe; a full counter (never reached) would only mean "already woken".
  [[maybe_unused]] const ssize_t written = write(fd_, &one, sizeof one);
}

bool TWakeSignal::IsWoken() const {
  if (fd_ < 0) return false;
  pollfd pfd{fd_, POLLIN, 0};
  return poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN) != 0;
}

void TWakeSignal::Reset() {
  if (fd_ < 0) return;
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = read(fd_, &count, sizeof count);
}

bool SleepUntilNsInterruptible(std::int64_t deadline, const TWakeSignal& wake) {
  if (wake.IsWoken()) return false;
  LowerTimerSlack();
  for (;;) {
    const std::int64_t left = deadline - NowNs();
    if (left <= kFinalStretchNs) break;
    const timespec timeout = ToTimespec(left - kFinalStretchNs);
    pollfd pfd{wake.Fd(), POLLIN, 0};
    const int ready = ppoll(&pfd, 1, &timeout, nullptr);
    if (ready > 0 || wake.IsWoken()) return false;
    // 0: the wait ran out; -1 with EINTR: a signal (its handler may have raised the wake).
  }
  if (!SleepThenSpin(deadline, [&wake] { return !wake.IsWoken(); })) return false;
  return !wake.IsWoken();
}

}  // namespace precisesleep
