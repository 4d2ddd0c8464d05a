#pragma once
// The modem lines of a simulated UART, for tests and benchmarks only (the test library,
// tests/doubles/, which no program links): handed to serial::MakePosixPlatform, it answers the
// backend's modem-line calls (serial/modemlines.h) as a UART's driver would, while every other call
// of the port goes to the real device underneath (a pseudo-terminal).
//
// How it works: the line states and the driver's counters live here. Toggle flips a line and counts
// the change, CountFrameError counts a framing error (it wakes no line wait, as on a UART).
// WaitChange takes the counters at its start and sleeps in a blocking read of an eventfd that every
// Toggle makes readable, until a line of its mask has moved. Like the kernel's TIOCMIWAIT it ends
// with EINTR when a signal handler installed without SA_RESTART runs on the waiting thread, and
// goes on waiting otherwise. ChangeInTheGap makes a change come where a real one can slip past a
// waiter: the next wait, before it takes its counters, waits until the backend has read them twice
// since the last wait returned (the line watch's read and the event thread's snapshot), then
// flips the line; that wait never wakes for it. Release ends every wait, now and later, with EIO: a
// test that finds the port failing to end a wait uses it so as not to hang. A driver without the
// wait (LineWait::Fails) answers it at once with the given error; a faulty one
// (LineWait::ReturnsAtOnce) returns 0 at once without a change. One waiter at a time. Calls are
// counted. Thread-safe.
#include <condition_variable>
#include <mutex>

#include "serial/modemlines.h"

namespace serial {

class SimulatedUart final : public ModemLines {
 public:
  enum class LineWait { Works, Fails, ReturnsAtOnce };
  explicit SimulatedUart(LineWait wait = LineWait::Works, int waitError = 0);
  ~SimulatedUart() override;
  SimulatedUart(const SimulatedUart&) = delete;
  SimulatedUart& operator=(const SimulatedUart&) = delete;

  // ---- the test's side ----
  // Flips one line (TIOCM_CTS, TIOCM_DSR, TIOCM_RNG or TIOCM_CAR) and counts it.
  void Toggle(int line);
  void CountFrameError();
  void ChangeInTheGap(int line);
  void Release();
  int CounterReads() const;
  int WaitCalls() const;
  int Waiting() const;      // waits in progress
  int Interrupted() const;  // waits that ended with EINTR
  // Waits up to limitMs until a wait is in progress and at least calls waits have begun.
  bool AwaitWaiting(int limitMs, int calls = 1) const;

  // ---- the backend's side ----
  int GetLines(int fd, int* lines) override;
  int ReadCounters(int fd, LineCounters* counters) override;
  int WaitChange(int fd, int mask) override;

 private:
  const LineWait wait_;
  const int waitError_;
  int wakeFd_ = -1;  // blocking eventfd
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;  // a wait began, the counters were read
  int lines_ = 0;
  LineCounters counters_;
  int gapLine_ = 0;        // the line ChangeInTheGap flips, 0 when none
  int readsAtReturn_ = 0;  // counter reads when the last wait returned
  bool released_ = false;
  int counterReads_ = 0;
  int waitCalls_ = 0;
  int waiting_ = 0;
  int interrupted_ = 0;
};

}  // namespace serial
