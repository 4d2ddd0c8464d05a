#pragma once
// The line watch of an open serial device (posix backend): a helper thread that sleeps until a
// modem line changes and then makes an eventfd readable, so that the event thread's epoll in
// serial/platform_posix.cpp sleeps too instead of looking at the driver's counters every few
// milliseconds.
//
// How it works: Start creates the eventfd and the thread. The thread reads the driver's counters
// and raises the eventfd once (the waiter's snapshot is then no older than the thread's), then
// sleeps in ModemLines::WaitChange (TIOCMIWAIT) for CTS, DSR, RING and DCD, reads the counters
// again and raises the eventfd when a line counter moved; the event thread takes its own snapshot
// after the wake-up, so it sees the change. The thread gives up (Failed() turns true, the eventfd
// is raised once more so that the waiter notices, the thread ends) when the wait fails (ENOTTY,
// EINVAL or EIO from a driver without TIOCMIWAIT; any later failure too) or keeps returning without
// a change; the event thread then looks at the counters every few milliseconds as it would without
// a watch. TIOCMIWAIT counts from its own start: a line that changes after the waiter's snapshot
// but before the thread is back in the wait wakes nobody, so the event wait looks at the counters
// once more a little after each wake-up (serial/platform_posix.cpp).
//
// Stop ends the thread: it sets the stop flag and sends the thread a signal of its own (the first
// real-time signal with the default disposition, claimed once per process with a handler that does
// nothing, installed without SA_RESTART), so a blocked TIOCMIWAIT returns EINTR. The thread blocks
// every other asynchronous signal and unblocks this one. A signal that comes just before the thread
// enters the wait is lost on the handler, so Stop repeats it every few milliseconds until the
// thread has left, then joins it. Stop may be called again and from any thread; the eventfd stays
// open until the object is destroyed.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "serial/modemlines.h"

namespace serial {

class LineWatch {
 public:
  // Watches the device fd through lines; nothing runs before Start.
  LineWatch(ModemLines& lines, int fd);
  ~LineWatch();  // Stop, then closes the eventfd
  LineWatch(const LineWatch&) = delete;
  LineWatch& operator=(const LineWatch&) = delete;

  // Creates the eventfd and starts the thread: 0, or the error number (no eventfd, no thread, no
  // free signal), after which Failed() is true and nothing runs.
  int Start();
  // Readable after a line change and when the watch gives up; -1 before a successful Start.
  int WakeFd() const { return wakeFd_; }
  // Reads the eventfd empty.
  void TakeWake();
  // True once the watch cannot tell line changes (it gave up, or was stopped): look at the
  // counters on a timer instead.
  bool Failed() const { return failed_.load(); }
  void Stop();

 private:
  void Run();
  void GiveUp();
  void Raise();

  ModemLines& lines_;
  const int fd_;
  int wakeFd_ = -1;
  int signal_ = 0;  // the signal that ends a blocked wait
  std::atomic<bool> failed_{false};
  std::atomic<bool> stop_{false};
  std::mutex stopMutex_;  // one Stop at a time
  std::mutex endMutex_;
  std::condition_variable endCv_;
  bool ended_ = false;  // the thread has left Run (guarded by endMutex_)
  std::thread thread_;
};

}  // namespace serial
