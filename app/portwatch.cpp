#include "app/portwatch.h"

#include <utility>

#include "app/virtuallinks.h"

TPortWatch::TPortWatch(const AnsiString& folder,
                       std::shared_ptr<devicewatch::TDeviceMonitor> monitor)
    : noFolder_(folder.empty()), folder_(folder, LinkLockPath("")), monitor_(std::move(monitor)) {}

std::vector<int> TPortWatch::Fds() const {
  std::vector<int> fds;
  if (folder_.Fd() >= 0) fds.push_back(folder_.Fd());
  if (monitor_ && monitor_->Fd() >= 0) fds.push_back(monitor_->Fd());
  return fds;
}

bool TPortWatch::Drain() {
  bool changed = folder_.Drain();
  if (monitor_) {
    // Any tty device coming, going or changing (bound to a driver or not) may change the list;
    // the rules of what is listed are applied when it is read again.
    for (const devicewatch::TDeviceEvent& event : monitor_->Take(kEventBatch)) {
      if (event.Subsystem.empty() || event.Subsystem == "tty") changed = true;
    }
  }
  return changed;
}

bool TPortWatch::Rearm() { return !folder_.Watching() && folder_.Rearm(); }
