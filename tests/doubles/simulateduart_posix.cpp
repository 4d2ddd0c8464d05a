// The simulated UART of tests/doubles/simulateduart.h (an eventfd and the TIOCM_* bits: posix
// only).
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "tests/doubles/simulateduart.h"

namespace serial {
namespace {

// True when any line picked by mask has a different counter in the two snapshots; TIOCM_RNG is
// compared on rng, TIOCM_CAR on dcd, and other mask bits are ignored.
bool Moved(const LineCounters& a, const LineCounters& b, int mask) {
  return ((mask & TIOCM_CTS) && a.cts != b.cts) || ((mask & TIOCM_DSR) && a.dsr != b.dsr) ||
         ((mask & TIOCM_RNG) && a.rng != b.rng) || ((mask & TIOCM_CAR) && a.dcd != b.dcd);
}

// The XOR toggles the bit in the line word; a counter is raised only when line is exactly one of
// the four single bits.
void Flip(int line, int* lines, LineCounters* counters) {
  *lines ^= line;
  if (line == TIOCM_CTS) ++counters->cts;
  if (line == TIOCM_DSR) ++counters->dsr;
  if (line == TIOCM_RNG) ++counters->rng;
  if (line == TIOCM_CAR) ++counters->dcd;
}

}  // namespace

// The eventfd starts at zero, so the read in WaitChange blocks until Toggle or Release writes to
// it.
SimulatedUart::SimulatedUart(LineWait wait, int waitError)
    : wait_(wait), waitError_(waitError), wakeFd_(eventfd(0, EFD_CLOEXEC)) {}

SimulatedUart::~SimulatedUart() {
  if (wakeFd_ >= 0) close(wakeFd_);
}

void SimulatedUart::Toggle(int line) {
  {
    std::lock_guard lock(mutex_);
    Flip(line, &lines_, &counters_);
  }
  // Written after the lock is dropped, because the woken WaitChange takes the mutex to compare
  // counters.
  const std::uint64_t one = 1;
  (void)!write(wakeFd_, &one, sizeof one);
}

void SimulatedUart::CountFrameError() {
  std::lock_guard lock(mutex_);
  ++counters_.frame;
}

void SimulatedUart::ChangeInTheGap(int line) {
  std::lock_guard lock(mutex_);
  gapLine_ = line;
}

// From now on WaitChange returns EIO unless its mode made it return earlier; the write wakes one
// already blocked.
void SimulatedUart::Release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  const std::uint64_t one = 1;
  (void)!write(wakeFd_, &one, sizeof one);
}

int SimulatedUart::CounterReads() const {
  std::lock_guard lock(mutex_);
  return counterReads_;
}

int SimulatedUart::WaitCalls() const {
  std::lock_guard lock(mutex_);
  return waitCalls_;
}

int SimulatedUart::Waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

int SimulatedUart::Interrupted() const {
  std::lock_guard lock(mutex_);
  return interrupted_;
}

bool SimulatedUart::AwaitWaiting(int limitMs, int calls) const {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, std::chrono::milliseconds(limitMs),
                      [&] { return waiting_ > 0 && waitCalls_ >= calls; });
}

int SimulatedUart::GetLines(int, int* lines) {
  std::lock_guard lock(mutex_);
  *lines = lines_;
  return 0;
}

int SimulatedUart::ReadCounters(int, LineCounters* counters) {
  {
    std::lock_guard lock(mutex_);
    ++counterReads_;
    *counters = counters_;
  }
  cv_.notify_all();
  return 0;
}

int SimulatedUart::WaitChange(int, int mask) {
  LineCounters start;
  {
    std::unique_lock lock(mutex_);
    ++waitCalls_;
    // Fails and ReturnsAtOnce are checked before released_, so Release does not change their
    // results.
    if (wait_ == LineWait::Fails) return waitError_;
    if (wait_ == LineWait::ReturnsAtOnce) return 0;
    if (released_) return EIO;
    // Waits up to 2 s (then flips anyway) until the counters were read twice since the previous
    // WaitChange returned, e.g. readsAtReturn_ 3 waits for 5; the flip lands in start, so this
    // wait never reports it and only a counter read shows it.
    if (gapLine_ != 0) {
      cv_.wait_for(lock, std::chrono::seconds(2),
                   [this] { return counterReads_ >= readsAtReturn_ + 2; });
      Flip(gapLine_, &lines_, &counters_);
      gapLine_ = 0;
    }
    start = counters_;
    ++waiting_;
  }
  cv_.notify_all();
  int result = 0;
  for (;;) {
    std::uint64_t count = 0;
    // Each read takes the whole eventfd count and resets it; a failed read ends the wait, EINTR as
    // EINTR and any other error as EIO.
    if (read(wakeFd_, &count, sizeof count) < 0) {
      result = errno == EINTR ? EINTR : EIO;
      break;
    }
    std::lock_guard lock(mutex_);
    if (released_) {
      result = EIO;
      break;
    }
    // A toggle of a line outside mask only wakes the loop, which blocks again.
    if (Moved(start, counters_, mask)) break;
  }
  std::lock_guard lock(mutex_);
  --waiting_;
  if (result == EINTR) ++interrupted_;
  readsAtReturn_ = counterReads_;
  return result;
}

}  // namespace serial
