#pragma once
// Notices that the "Ports:" list may be out of date.
//
// How it works: a TPortWatch watches the virtual ports folder (support/devicewatch.h's folder
// watch: links and lock files coming and going) and listens to a device monitor (udev's, or one
// fed by hand). The owner waits for any of Fds() to become readable and then calls Drain(),
// which reads what waits and tells whether the list should be read again. Device events are taken
// a bounded batch at a time, so a storm of events never holds the caller for long: what is left
// keeps its descriptor readable for the next round. Nothing here raises.
#include <memory>
#include <vector>

#include "support/ansistring.h"
#include "support/devicewatch.h"

class TPortWatch {
 public:
  // folder may be empty (no virtual ports) or missing (Rearm watches it once it exists); monitor
  // may be nullptr (no device events).
  TPortWatch(const AnsiString& folder, std::shared_ptr<devicewatch::TDeviceMonitor> monitor);

  // The descriptors to wait on for reading (those that exist).
  std::vector<int> Fds() const;
  // Reads the waiting notices; true when the list may have changed.
  bool Drain();
  // Watches the folder if it was missing before; true when it is newly watched (the list may
  // have changed: links may already be there).
  bool Rearm();
  // True while the folder is watched, or when there is no folder to watch.
  bool WatchingFolder() const { return noFolder_ || folder_.Watching(); }

  // Device events taken per Drain.
  static constexpr std::size_t kEventBatch = 256;

 private:
  bool noFolder_;
  devicewatch::TFolderWatch folder_;
  std::shared_ptr<devicewatch::TDeviceMonitor> monitor_;
};
