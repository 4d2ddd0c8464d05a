// The hand-fed device monitor of tests/doubles/injecteddevicemonitor.h (an eventfd: Linux only).
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

#include "tests/doubles/injecteddevicemonitor.h"

namespace devicewatch {

// Counter starts at 0; non-blocking, so Take's draining read never blocks, and closed on exec.
TInjectedDeviceMonitor::TInjectedDeviceMonitor() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

TInjectedDeviceMonitor::~TInjectedDeviceMonitor() {
  if (fd_ >= 0) close(fd_);
}

void TInjectedDeviceMonitor::Inject(const TDeviceEvent& event) {
  std::lock_guard lock(mutex_);
  events_.push_back(event);
  const std::uint64_t one = 1;
  // Each Inject adds one to the counter; a failed write is ignored and the event stays queued.
  if (fd_ >= 0) (void)!write(fd_, &one, sizeof one);
}

std::vector<TDeviceEvent> TInjectedDeviceMonitor::Take(std::size_t max) {
  std::lock_guard lock(mutex_);
  std::vector<TDeviceEvent> events;
  while (!events_.empty() && events.size() < max) {
    events.push_back(std::move(events_.front()));
    events_.pop_front();
  }
  // Drained only when the queue is empty: if max leaves events behind, the fd stays readable and
  // the waiter comes back for them.
  if (events_.empty() && fd_ >= 0) {
    std::uint64_t count = 0;
    (void)!read(fd_, &count, sizeof count);  // readable again only with new events
  }
  return events;
}

}  // namespace devicewatch
