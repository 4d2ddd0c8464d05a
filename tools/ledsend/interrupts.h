#pragma once
// ledsend's signals and standard streams.
//
// How it works: SIGINT, SIGTERM and SIGHUP each count as an interrupt. The handler only counts,
// remembers the first signal and raises two wake-ups (both async-signal-safe eventfd writes): the
// one that ends a running pause, and the one of a watcher thread that aborts a port write waiting
// at that moment (the serial layer's abort takes locks, which a handler must not). SIGPIPE is
// ignored, so a closed output makes a write fail (EPIPE) instead of ending the program mid-send.
// The exit status of an interrupted run is 128 + the first signal (130 for Ctrl-C).
// The count, the status and the abort are the same on every system (interrupts.cpp); the handlers
// are the system's (interrupts_posix.cpp, interrupts_win32.cpp).
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "support/precisesleep.h"

namespace ledsend {

class TInterrupts {
 public:
  // Installs the handlers and starts the watcher. One instance at a time.
  TInterrupts();
  // Stops the watcher; later signals are still counted.
  ~TInterrupts();
  TInterrupts(const TInterrupts&) = delete;
  TInterrupts& operator=(const TInterrupts&) = delete;

  const precisesleep::TWakeSignal& Wake() const { return wake_; }
  const std::atomic<int>& Count() const;
  // 128 + the first signal received; 0 when none came.
  int ExitStatus() const;

  // While set, every interrupt calls abort on the watcher thread (abort must not throw). Cleared
  // with nullptr; clearing waits until a call in progress has returned.
  void SetAbort(std::function<void()> abort);

 private:
  friend class TInterruptsAccess;  // the signal handler, or the Windows console handler
  // Counts one interrupt and remembers the first signal (async-signal-safe: lock-free atomics).
  static void Note(int signal);
  // Calls the abort set by SetAbort, if any, under its lock.
  void RunAbort();
  void Watch();

  precisesleep::TWakeSignal wake_;
  int watchFd_ = -1;
  std::atomic<bool> stopping_{false};
  std::mutex abortMutex_;
  std::function<void()> abort_;
  std::thread watcher_;
};

// Makes sure descriptors 0, 1 and 2 are open, so that no file or port opened later takes the
// place of a closed standard stream (and gets the verbose lines). A closed standard output or
// error stays unusable: its place is taken by /dev/null opened for reading, so writes to it fail
// (EBADF) as they would have.
void ReserveStandardStreams();

}  // namespace ledsend
