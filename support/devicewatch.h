#pragma once
// What the system says about serial devices and the virtual ports folder: enumeration, hot-plug
// notices and descriptions.
//
// How it works: everything that talks to udev or inotify lives in one backend file
// (devicewatch_linux.cpp). TFolderWatch is an inotify watch on one folder: any entry created,
// removed, renamed or changed (a link replaced) makes Drain() report a change. TDeviceMonitor is
// a source of device events with a descriptor to wait on; the system one is a udev monitor for
// the tty subsystem (tests hand their own to the window, tests/doubles/injecteddevicemonitor.h).
// EnumerateTtyDevices and DescribeDevice read udev's view of the tty devices.
// When udev cannot be used (no /sys, no udev database, no permission) each reports that and
// callers fall back to reading the folders themselves; nothing here raises.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace devicewatch {

// One device event: "add", "remove", "change", ... and the device's subsystem and kernel name.
struct TDeviceEvent {
  std::string Action;
  std::string Subsystem;
  std::string SysName;
};

class TDeviceMonitor {
 public:
  virtual ~TDeviceMonitor() = default;
  // Becomes readable while events wait. -1: nothing to wait on.
  virtual int Fd() const = 0;
  // Takes at most max waiting events without blocking (none when nothing waits).
  virtual std::vector<TDeviceEvent> Take(std::size_t max) = 0;
};

// The system's monitor of tty devices; nullptr when udev cannot be used here.
std::unique_ptr<TDeviceMonitor> MakeUdevMonitor();

// An inotify watch on one folder. Watching fails (Watching() false) while the folder is missing;
// Rearm tries again. Entries whose name ends in quietSuffix (lock files) count as a change only
// when removed or closed after writing, not when created.
class TFolderWatch {
 public:
  explicit TFolderWatch(std::string folder, std::string quietSuffix = std::string());
  ~TFolderWatch();
  TFolderWatch(const TFolderWatch&) = delete;
  TFolderWatch& operator=(const TFolderWatch&) = delete;
  int Fd() const { return fd_; }
  bool Watching() const { return watch_ >= 0; }
  // Watches the folder when it is not watched yet (it may have been created since, or removed
  // and created again); true when the watch is new.
  bool Rearm();
  // Reads the waiting notices; true when the folder's entries may have changed. A folder that
  // went away ends the watch (Watching() false) and also counts as a change.
  bool Drain();

 private:
  std::string folder_;
  std::string quietSuffix_;
  int fd_ = -1;
  int watch_ = -1;
};

// A tty device as udev lists it: kernel name ("ttyUSB0") and its sysfs folder.
struct TTtyDevice {
  std::string SysName;
  std::string SysPath;
};

// The tty class devices known to udev. False when udev cannot enumerate here (list unchanged).
bool EnumerateTtyDevices(std::vector<TTtyDevice>& devices);

// What udev knows about a character device: product and maker (the names from the hardware
// database when present, else those the device reports), serial number and its
// /dev/serial/by-id name. Empty fields where udev knows nothing.
struct TDeviceFacts {
  std::string Product;
  std::string Maker;
  std::string Serial;
  std::string ById;
};
TDeviceFacts DescribeDevice(dev_t device);

}  // namespace devicewatch
