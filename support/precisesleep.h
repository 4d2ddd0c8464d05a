#pragma once
// Precise pauses for the command language's pacing.
//
// How it works: a thread's timer slack (the kernel's licence to fire a timer late so that wake-ups
// can be grouped, 50 us by default) is lowered to 1 us the first time the thread sleeps here. A
// pause then sleeps with clock_nanosleep on CLOCK_MONOTONIC to an absolute deadline, so a signal
// that interrupts the sleep does not stretch it; the sleep ends 200 us early and the rest is
// waited by reading the clock, because waking a thread on an idle processor takes about that long.
// The interruptible variant waits on an eventfd (TWakeSignal) that another thread or a signal
// handler can wake, and finishes the last millisecond with the precise absolute sleep.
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
// The same to an absolute deadline on the NowNs() clock.
bool SleepUntilNsInterruptible(std::int64_t deadlineNs, const TWakeSignal& wake);

// Pauses that follow each other without other work in between (the 30 ms after a write and a
// SLEEP(n) right after it) are timed as one: each deadline is the previous one plus the new
// pause, so the wake-up latency of one sleep is not added to the next. Any other work (a write)
// breaks the chain: call Break() before it, and the next pause is measured from its start.
// One pacer per thread of pauses; not thread-safe.
class TPacer {
 public:
  // The deadline for a pause of milliseconds (zero or negative: no wait) starting now or at the
  // end of the previous pause of the chain. Links the pause into the chain.
  std::int64_t NextDeadlineNs(int milliseconds);
  void Pause(int milliseconds) { SleepUntilNs(NextDeadlineNs(milliseconds)); }
  // Returns false when wake ended the pause.
  bool PauseInterruptible(int milliseconds, const TWakeSignal& wake) {
    return SleepUntilNsInterruptible(NextDeadlineNs(milliseconds), wake);
  }
  void Break() { chained_ = false; }

 private:
  bool chained_ = false;
  std::int64_t lastDeadlineNs_ = 0;
};

}  // namespace precisesleep
