#pragma once
// Precise pauses for the command language's pacing.
//
// How it works: a thread's timer slack (the kernel's licence to fire a timer late so that wake-ups
// can be grouped, 50 us by default) is lowered to 1 us the first time the thread sleeps here. A
// pause then sleeps with clock_nanosleep on CLOCK_MONOTONIC to an absolute deadline, so a signal
// that interrupts the sleep does not stretch it. The interruptible variant waits on an eventfd
// (TWakeSignal) that another thread or a signal handler can wake, and finishes the last
// millisecond with the precise absolute sleep.
//
// Nothing here raises. A pause of zero or fewer milliseconds returns at once.
#include <cstdint>

namespace precisesleep {

// Monotonic clock in nanoseconds (the clock every deadline here is measured on).
std::int64_t NowNs();

// Lowers the calling thread's timer slack to 1 us; later calls on the same thread do nothing.
// Called by every sleep below.
void LowerTimerSlack();

// Sleeps until NowNs() reaches deadlineNs (returns at once for a past deadline).
void SleepUntilNs(std::int64_t deadlineNs);

// Sleeps the given number of milliseconds; zero or negative: no wait.
void SleepMs(int milliseconds);

// A wake-up that survives being raised before the sleeper starts waiting: once Wake() was called,
// every interruptible sleep returns at once until Reset(). Wake() is async-signal-safe (one write
// to an eventfd) and may be called from any thread.
class TWakeSignal {
 public:
  TWakeSignal();
  ~TWakeSignal();
  TWakeSignal(const TWakeSignal&) = delete;
  TWakeSignal& operator=(const TWakeSignal&) = delete;

  void Wake() const;
  bool IsWoken() const;
  void Reset();
  // The eventfd (readable once woken), for callers that wait on it together with other files.
  int Fd() const { return fd_; }

 private:
  int fd_;
};

// Sleeps like SleepMs but ends as soon as wake is raised. Returns true when the full time was
// slept, false when the wake ended it (also when it was already raised).
bool SleepMsInterruptible(int milliseconds, const TWakeSignal& wake);

}  // namespace precisesleep
