#pragma once
// A device monitor fed by hand, for tests only (the test library, tests/doubles/, which no program
// links): it stands in for udev's monitor of support/devicewatch.h where a test hands the window
// or the port watch its device events.
//
// How it works: Inject queues an event and makes an eventfd readable; Take hands out the waiting
// events and, once none waits, reads the eventfd empty so that it is readable again only with new
// events. Inject may be called from any thread. When the eventfd cannot be made, Fd() is -1 and
// events still queue (a waiter then sees nothing to wait on).
#include <deque>
#include <mutex>
#include <vector>

#include "support/devicewatch.h"

namespace devicewatch {

class TInjectedDeviceMonitor final : public TDeviceMonitor {
 public:
  TInjectedDeviceMonitor();
  ~TInjectedDeviceMonitor() override;
  TInjectedDeviceMonitor(const TInjectedDeviceMonitor&) = delete;
  TInjectedDeviceMonitor& operator=(const TInjectedDeviceMonitor&) = delete;
  void Inject(const TDeviceEvent& event);
  int Fd() const override { return fd_; }
  std::vector<TDeviceEvent> Take(std::size_t max) override;

 private:
  int fd_ = -1;  // eventfd
  std::mutex mutex_;
  std::deque<TDeviceEvent> events_;
};

}  // namespace devicewatch
