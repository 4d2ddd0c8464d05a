// Port discovery on Linux (app/ports.h): the tty class through udev or sysfs, the virtual ports
// folder's links, and what udev and the links say about a port.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "app/apptext.h"
#include "app/myfunction.h"
#include "app/ports.h"
#include "app/ports_backend.h"
#include "app/virtuallinks.h"
#include "serial/CPort.h"
#include "serial/devicecheck.h"
#include "support/codepage.h"
#include "support/devicewatch.h"
#include "support/exceptions.h"
#include "support/paths.h"
#include "support/stringlist.h"
#include "support/textrules.h"

namespace {

constexpr const char* kSysClassTty = "/sys/class/tty";

AnsiString EnvOr(const char* name, const AnsiString& fallback) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): no setenv runs
  return value && *value ? AnsiString(value) : fallback;
}

bool IsCharDevice(const AnsiString& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool IsSymlink(const AnsiString& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool Exists(const AnsiString& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The names of a folder's entries, without "." and "..". A missing folder gives none.
std::vector<AnsiString> EntryNames(const AnsiString& folder) {
  std::vector<AnsiString> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {  // NOLINT(concurrency-mt-unsafe): own stream
    const AnsiString name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

// The first line of a small sysfs file, trimmed; empty when unreadable.
AnsiString ReadSmallFile(const AnsiString& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return AnsiString();
  return TrimBlanks(line);
}

// A tty of the class is a serial port when a driver is bound to its device; a ttyS port whose
// UART type is 0 (unknown) is a placeholder of the 8250 driver with no chip behind it.
bool IsRealSerialPort(const AnsiString& ttyFolder, const AnsiString& name) {
  if (!Exists(ttyFolder + "/device/driver")) return false;
  if (name.rfind("ttyS", 0) == 0) {
    const AnsiString type = ReadSmallFile(ttyFolder + "/type");
    if (type.empty() || type == "0") return false;
  }
  return true;
}

}  // namespace

TPortRoots CurrentPortRoots() {
  return TPortRoots{EnvOr("LEDTEST_SYS_CLASS_TTY", kSysClassTty), VirtualPortsFolder()};
}

std::vector<AnsiString> SystemPortNames(const TPortRoots& roots) {
  std::vector<AnsiString> found;
  // The devices the system console writes to are no display: they are not listed, and a link to
  // one is not either (opening them is refused, serial/devicecheck.h).
  const std::vector<AnsiString> consoles = serial::SystemConsoleNames(roots.SysClassTty);
  const auto usable = [&](const AnsiString& name) {
    return std::find(consoles.begin(), consoles.end(), name) == consoles.end();
  };
  std::vector<devicewatch::TTtyDevice> devices;
  if (roots.Udev && roots.SysClassTty == kSysClassTty &&
      devicewatch::EnumerateTtyDevices(devices)) {
    for (const devicewatch::TTtyDevice& device : devices) {
      if (IsRealSerialPort(device.SysPath, device.SysName) && usable(device.SysName)) {
        found.push_back("/dev/" + device.SysName);
      }
    }
  } else if (!roots.SysClassTty.empty()) {
    for (const AnsiString& name : EntryNames(roots.SysClassTty)) {
      if (IsRealSerialPort(roots.SysClassTty + "/" + name, name) && usable(name)) {
        found.push_back("/dev/" + name);
      }
    }
  }
  if (!roots.VirtualPorts.empty()) {
    for (const AnsiString& name : EntryNames(roots.VirtualPorts)) {
      const AnsiString link = roots.VirtualPorts + "/" + name;
      if (IsSymlink(link) && IsCharDevice(link) && VirtualLinkState(link) != TLinkState::Stale &&
          serial::CheckSerialDevice(link, roots.SysClassTty) == serial::TDeviceRefusal::None) {
        found.push_back(link);
      }
    }
  }
  return found;
}

std::vector<AnsiString> DescribePort(const AnsiString& path) {
  std::vector<AnsiString> lines;
  switch (VirtualLinkState(path)) {
    case TLinkState::Live:
      lines.push_back(AppText("virtual display"));
      return lines;
    case TLinkState::HandMade: {
      char target[4096];
      const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
      lines.push_back(AppText("virtual port"));
      if (n > 0)
        lines.push_back(AppTextF("link to %s", {AnsiString(target, static_cast<std::size_t>(n))}));
      return lines;
    }
    case TLinkState::Stale:
      lines.push_back(AppText("stale link: its virtual display has ended"));
      return lines;
    case TLinkState::NotALink:
      break;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return lines;
  const devicewatch::TDeviceFacts facts = devicewatch::DescribeDevice(st.st_rdev);
  // udev's texts are UTF-8; the tool's are GBK.
  if (!facts.Product.empty()) lines.push_back(AppTextF("Product: %s", {Utf8ToGbk(facts.Product)}));
  if (!facts.Maker.empty()) lines.push_back(AppTextF("Maker: %s", {Utf8ToGbk(facts.Maker)}));
  if (!facts.Serial.empty()) {
    lines.push_back(AppTextF("Serial number: %s", {Utf8ToGbk(facts.Serial)}));
  }
  if (!facts.ById.empty()) lines.push_back(facts.ById);
  return lines;
}

bool IsStaleVirtualPort(const AnsiString& path) {
  return VirtualLinkState(path) == TLinkState::Stale;
}
