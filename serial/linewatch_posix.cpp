// The line watch of serial/linewatch.h: a helper thread in TIOCMIWAIT, ended by a signal.
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <system_error>

#include "serial/linewatch.h"

namespace serial {
namespace {

constexpr int kWatchedLines = TIOCM_CTS | TIOCM_DSR | TIOCM_RNG | TIOCM_CAR;
// A driver whose wait returns this many times in a row without a line change would keep the
// thread spinning: the watch gives up on it.
constexpr int kMaxEmptyReturns = 3;
// How often Stop repeats the signal until the thread has left.
constexpr auto kResendEvery = std::chrono::milliseconds(2);

extern "C" void OnLineWatchSignal(int) {}

// The first real-time signal without a handler, claimed for the line watches at the first use;
// 0 when every one is taken.
int LineWatchSignal() {
  static const int claimed = [] {
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) {
      struct sigaction current {};
      if (sigaction(s, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = OnLineWatchSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = 0;  // without SA_RESTART: a blocked ioctl returns EINTR
      if (sigaction(s, &action, nullptr) == 0) return s;
    }
    return 0;
  }();
  return claimed;
}

bool LinesMoved(const LineCounters& a, const LineCounters& b) {
  return a.cts != b.cts || a.dsr != b.dsr || a.rng != b.rng || a.dcd != b.dcd;
}

}  // namespace

LineWatch::LineWatch(ModemLines& lines, int fd) : lines_(lines), fd_(fd) {}

LineWatch::~LineWatch() {
  Stop();
  if (wakeFd_ >= 0) close(wakeFd_);
}

int LineWatch::Start() {
  if (thread_.joinable() || failed_.load()) return EALREADY;
  signal_ = LineWatchSignal();
  if (signal_ == 0) {
    failed_ = true;
    return EAGAIN;
  }
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) {
    const int error = errno;
    failed_ = true;
    return error;
  }
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error& e) {
    failed_ = true;
    return e.code().value();
  }
  return 0;
}

void LineWatch::TakeWake() {
  std::uint64_t count = 0;
  if (wakeFd_ >= 0 && read(wakeFd_, &count, sizeof count) < 0) count = 0;
}

void LineWatch::Stop() {
  std::lock_guard stopping(stopMutex_);
  failed_ = true;  // a stopped watch reports nothing more
  if (!thread_.joinable()) return;
  stop_ = true;
  std::unique_lock lock(endMutex_);
  while (!ended_) {
    pthread_kill(thread_.native_handle(), signal_);
    endCv_.wait_for(lock, kResendEvery, [this] { return ended_; });
  }
  lock.unlock();
  thread_.join();
}

void LineWatch::Raise() {
  const std::uint64_t one = 1;
  while (write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void LineWatch::GiveUp() {
  failed_ = true;
  Raise();
}

void LineWatch::Run() {
  // Only the watch's own signal may interrupt the wait; faults stay deliverable.
  sigset_t mask;
  sigfillset(&mask);
  for (const int s : {signal_, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP}) sigdelset(&mask, s);
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  pthread_setname_np(pthread_self(), "serial-lines");

  // The first wake-up lets the waiter take a snapshot no older than the one the waits start from:
  // a change before it would otherwise wait for the next one.
  LineCounters before;
  if (lines_.ReadCounters(fd_, &before) != 0) {
    GiveUp();
  } else {
    Raise();
  }
  int emptyReturns = 0;
  while (!failed_.load() && !stop_.load()) {
    const int error = lines_.WaitChange(fd_, kWatchedLines);
    if (error == EINTR) continue;  // the stop flag decides
    LineCounters after;
    const bool failed = error != 0 || lines_.ReadCounters(fd_, &after) != 0;
    if (!failed && LinesMoved(before, after)) {
      before = after;
      emptyReturns = 0;
      Raise();
    } else if (failed || ++emptyReturns == kMaxEmptyReturns) {
      GiveUp();
    }
  }
  {
    std::lock_guard lock(endMutex_);
    ended_ = true;
  }
  endCv_.notify_all();
}

}  // namespace serial
