// The Linux backend of devicewatch.h: libudev for devices, inotify for the virtual ports folder.
#include <libudev.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string_view>
#include <utility>

#include "support/devicewatch.h"

namespace devicewatch {
namespace {

// A null from libudev, meaning the property or name is absent, becomes an empty string, so callers
// can test with empty().
std::string Text(const char* value) { return value ? std::string(value) : std::string(); }

// udev writes blanks of device-reported names as "_"; show them as blanks.
std::string Unescaped(std::string value) {
  // Every underscore becomes a blank, including any underscore the device really reported:
  // "USB_Serial" gives "USB Serial".
  for (char& c : value) {
    if (c == '_') c = ' ';
  }
  return value;
}

// Holds one reference to the udev context and one to its monitor and releases both in the
// destructor, the monitor first because it was made from the context. Copying is deleted so each
// reference is released once.
class TUdevMonitor final : public TDeviceMonitor {
 public:
  TUdevMonitor(udev* context, udev_monitor* monitor) : udev_(context), monitor_(monitor) {}
  ~TUdevMonitor() override {
    udev_monitor_unref(monitor_);
    udev_unref(udev_);
  }
  TUdevMonitor(const TUdevMonitor&) = delete;
  TUdevMonitor& operator=(const TUdevMonitor&) = delete;

  int Fd() const override { return udev_monitor_get_fd(monitor_); }

  // A max of 0 returns an empty list without reading. Each event's strings are copied before
  // udev_device_unref, because the pointers belong to the device.
  std::vector<TDeviceEvent> Take(std::size_t max) override {
    std::vector<TDeviceEvent> events;
    while (events.size() < max) {
      udev_device* device = udev_monitor_receive_device(monitor_);  // non-blocking socket
      // On the non-blocking socket a null device means nothing more is waiting, so the loop ends
      // early.
      if (!device) break;
      events.push_back({Text(udev_device_get_action(device)),
                        Text(udev_device_get_subsystem(device)),
                        Text(udev_device_get_sysname(device))});
      udev_device_unref(device);
    }
    return events;
  }

 private:
  udev* udev_;
  udev_monitor* monitor_;
};

}  // namespace

// Each step can fail: the context, the netlink monitor, the tty filter, enabling reception. On any
// failure the parts already made are released and nullptr is returned, so callers fall back to
// reading the folders.
std::unique_ptr<TDeviceMonitor> MakeUdevMonitor() {
  udev* context = udev_new();
  if (!context) return nullptr;
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    if (monitor) udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  return std::make_unique<TUdevMonitor>(context, monitor);
}

// The descriptor is non-blocking so that Drain's read loop ends once nothing is waiting. If
// inotify_init1 fails, fd_ is -1 and Rearm and Drain do nothing.
TFolderWatch::TFolderWatch(std::string folder, std::string quietSuffix)
    : folder_(std::move(folder)),
      quietSuffix_(std::move(quietSuffix)),
      fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  Rearm();
}

TFolderWatch::~TFolderWatch() {
  if (fd_ >= 0) close(fd_);
}

bool TFolderWatch::Rearm() {
  // Returns false with no descriptor, with a watch already held, or with an empty folder name, so
  // repeated calls never add a second watch.
  if (fd_ < 0 || watch_ >= 0 || folder_.empty()) return false;
  // Entries coming and going, links replaced, and a lock file closed after writing: the last is
  // how the death of a virtual display (even by SIGKILL) shows, since its lock goes with it.
  watch_ = inotify_add_watch(fd_, folder_.c_str(),
                             IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                 IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
  // inotify_add_watch gives -1 for a missing path or, because of IN_ONLYDIR, a non-folder;
  // Watching() then stays false.
  return watch_ >= 0;
}

bool TFolderWatch::Drain() {
  if (fd_ < 0) return false;
  // Records are read in place, so the buffer is aligned for inotify_event. Reading repeats until
  // read returns 0 or -1, which is EAGAIN once the queue is empty.
  alignas(inotify_event) char buf[16384];
  bool changed = false;
  for (;;) {
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
      const std::string_view name(event->len > 0 ? event->name : "");
      // With quietSuffix ".lock", IN_CREATE of "X0.lock" is quiet, but IN_CLOSE_WRITE or IN_DELETE
      // of it counts. Events on the folder itself have an empty name, so they are never quiet.
      const bool quiet = !quietSuffix_.empty() && name.size() >= quietSuffix_.size() &&
                         name.substr(name.size() - quietSuffix_.size()) == quietSuffix_ &&
                         (event->mask & (IN_DELETE | IN_MOVED_FROM | IN_CLOSE_WRITE)) == 0;
      if (!quiet) changed = true;
      if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
        // A moved folder keeps its kernel watch, so that watch is removed before being forgotten.
        if (watch_ >= 0 && (event->mask & IN_MOVE_SELF)) inotify_rm_watch(fd_, watch_);
        watch_ = -1;
      }
      // Each record is the fixed header followed by len bytes of name.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return changed;
}

// SysName is the last part of each syspath: ".../tty/ttyUSB0" gives "ttyUSB0". Paths ending in "/"
// are skipped.
bool EnumerateTtyDevices(std::vector<TTtyDevice>& devices) {
  udev* context = udev_new();
  if (!context) return false;
  udev_enumerate* enumerate = udev_enumerate_new(context);
  bool ok = enumerate && udev_enumerate_add_match_subsystem(enumerate, "tty") >= 0 &&
            udev_enumerate_scan_devices(enumerate) >= 0;
  if (ok) {
    std::vector<TTtyDevice> found;
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
      const std::string path = Text(udev_list_entry_get_name(entry));
      const std::size_t slash = path.rfind('/');
      if (slash != std::string::npos && slash + 1 < path.size()) {
        found.push_back({path.substr(slash + 1), path});
      }
    }
    ok = !found.empty();  // a tty class without a single entry means no usable sysfs
    if (ok) devices = std::move(found);
  }
  // The release runs whether enumeration succeeded or not.
  if (enumerate) udev_enumerate_unref(enumerate);
  udev_unref(context);
  return ok;
}

// Looks up the character device by number; when the context or the device cannot be had, every
// field is empty.
TDeviceFacts DescribeDevice(dev_t device) {
  TDeviceFacts facts;
  udev* context = udev_new();
  if (!context) return facts;
  if (udev_device* dev = udev_device_new_from_devnum(context, 'c', device)) {
    const auto property = [dev](const char* name) {
      return Text(udev_device_get_property_value(dev, name));
    };
    facts.Product = property("ID_MODEL_FROM_DATABASE");
    if (facts.Product.empty()) facts.Product = Unescaped(property("ID_MODEL"));
    facts.Maker = property("ID_VENDOR_FROM_DATABASE");
    if (facts.Maker.empty()) facts.Maker = Unescaped(property("ID_VENDOR"));
    facts.Serial = property("ID_SERIAL_SHORT");
    udev_list_entry* link = nullptr;
    udev_list_entry_foreach(link, udev_device_get_devlinks_list_entry(dev)) {
      const std::string name = Text(udev_list_entry_get_name(link));
      // When several by-id links exist, the last one listed wins.
      if (name.rfind("/dev/serial/by-id/", 0) == 0) facts.ById = name;
    }
    // Without udev's database (no udev daemon), the USB device's own attributes still tell.
    if (udev_device* usb =
            udev_device_get_parent_with_subsystem_devtype(dev, "usb", "usb_device")) {
      // Only fields still empty are filled, and these sysfs values are taken without changing
      // underscores.
      if (facts.Product.empty())
        facts.Product = Text(udev_device_get_sysattr_value(usb, "product"));
      if (facts.Maker.empty()) {
        facts.Maker = Text(udev_device_get_sysattr_value(usb, "manufacturer"));
      }
      if (facts.Serial.empty()) facts.Serial = Text(udev_device_get_sysattr_value(usb, "serial"));
    }
    udev_device_unref(dev);
  }
  udev_unref(context);
  return facts;
}

}  // namespace devicewatch
