// Precise pauses on Windows. The clock is QueryPerformanceCounter. A pause waits on a waitable
// timer of the thread, a high-resolution one (CREATE_WAITABLE_TIMER_HIGH_RESOLUTION) where the
// system has them, else an ordinary one; the timer is set 200 us before the deadline (2 ms for an
// ordinary timer, whose wake-up can come a tick late) and the rest is waited by reading the clock.
// TWakeSignal is a manual-reset event; its handle fits in the int that Fd() gives (Windows
// handles are 32-bit values sign-extended, HandleToLong/LongToHandle). The interruptible pause
// waits on the timer and the event together.
#include <windows.h>

#include "support/precisesleep.h"

namespace precisesleep {
namespace {

constexpr std::int64_t kNsPerSec = 1000000000;
constexpr std::int64_t kSpinHighResolutionNs = 200000;
constexpr std::int64_t kSpinOrdinaryNs = 2000000;

struct ThreadTimer {
  HANDLE handle = nullptr;
  bool highResolution = false;
  ThreadTimer() {
#ifdef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
    handle = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                    TIMER_ALL_ACCESS);
    highResolution = handle != nullptr;
#endif
    if (handle == nullptr) handle = CreateWaitableTimerW(nullptr, TRUE, nullptr);
  }
  ~ThreadTimer() {
    if (handle != nullptr) CloseHandle(handle);
  }
  ThreadTimer(const ThreadTimer&) = delete;
  ThreadTimer& operator=(const ThreadTimer&) = delete;
};

ThreadTimer& Timer() {
  thread_local ThreadTimer timer;
  return timer;
}

std::int64_t SpinNs() { return Timer().highResolution ? kSpinHighResolutionNs : kSpinOrdinaryNs; }

// Arms the thread's timer to fire at deadlineNs (relative time, in 100 ns units); false when
// there is no timer or the deadline has passed.
bool ArmTimer(std::int64_t deadlineNs) {
  const std::int64_t left = deadlineNs - NowNs();
  if (left <= 0 || Timer().handle == nullptr) return false;
  LARGE_INTEGER due{};
  due.QuadPart = -(left / 100);
  return SetWaitableTimer(Timer().handle, &due, 0, nullptr, nullptr, FALSE) != 0;
}

void Spin(std::int64_t deadlineNs) {
  while (NowNs() < deadlineNs) {
  }
}

HANDLE EventOf(const TWakeSignal& wake) { return LongToHandle(wake.Fd()); }

}  // namespace

std::int64_t NowNs() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f{};
    QueryPerformanceFrequency(&f);
    return static_cast<std::int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  const std::int64_t ticks = now.QuadPart;
  return (ticks / frequency) * kNsPerSec + (ticks % frequency) * kNsPerSec / frequency;
}

void LowerTimerSlack() {}  // no timer slack on Windows: the timer's resolution decides

void SleepUntilNs(std::int64_t deadlineNs) {
  if (ArmTimer(deadlineNs - SpinNs())) WaitForSingleObject(Timer().handle, INFINITE);
  Spin(deadlineNs);
}

TWakeSignal::TWakeSignal() : fd_(-1) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event != nullptr) fd_ = HandleToLong(event);
}

TWakeSignal::~TWakeSignal() {
  if (fd_ != -1) CloseHandle(LongToHandle(fd_));
}

void TWakeSignal::Wake() const {
  if (fd_ != -1) SetEvent(LongToHandle(fd_));
}

bool TWakeSignal::IsWoken() const {
  return fd_ != -1 && WaitForSingleObject(LongToHandle(fd_), 0) == WAIT_OBJECT_0;
}

void TWakeSignal::Reset() {
  if (fd_ != -1) ResetEvent(LongToHandle(fd_));
}

bool SleepUntilNsInterruptible(std::int64_t deadline, const TWakeSignal& wake) {
  if (wake.IsWoken()) return false;
  if (wake.Fd() != -1 && ArmTimer(deadline - SpinNs())) {
    const HANDLE both[2] = {EventOf(wake), Timer().handle};
    const DWORD which = WaitForMultipleObjects(2, both, FALSE, INFINITE);
    if (which == WAIT_OBJECT_0) return false;
  }
  while (NowNs() < deadline) {
    if (wake.IsWoken()) return false;
  }
  return !wake.IsWoken();
}

}  // namespace precisesleep
