// The device-name queries of serial/devicecheck.h on Linux: stat, the group database, /proc and
// /dev/serial/by-id.
#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "serial/devicecheck.h"

namespace serial {
namespace {

// Device numbers of the terminals that are not serial lines.
constexpr unsigned kTtyMajor = 4;     // virtual consoles tty0..tty63 (64 and up are ttyS)
constexpr unsigned kTtyAuxMajor = 5;  // /dev/tty (0), /dev/console (1), /dev/ptmx (2)
// Minors 0 to 63 under major 4 are the virtual consoles refused; 64 is the first minor that
// passes.
constexpr unsigned kLastConsole = 63;

bool StatName(const AnsiString& name, struct stat* st) {
  // An embedded NUL would make c_str() name a shorter path than the string holds, so such a name
  // counts as unreadable, like an empty one.
  if (name.empty() || name.find('\0') != AnsiString::npos) return false;
  // stat follows symbolic links, so st_rdev is that of the device a link leads to.
  return stat(DevicePath(name).c_str(), st) == 0;
}

// The first line of a small sysfs file; empty when it cannot be read.
AnsiString ReadFirstLine(const AnsiString& path) {
  // The 'e' mode letter opens the file close-on-exec in glibc.
  std::FILE* file = std::fopen(path.c_str(), "re");
  if (file == nullptr) return AnsiString();
  char text[256] = {};
  const bool read = std::fgets(text, sizeof text, file) != nullptr;
  (void)std::fclose(file);
  if (!read) return AnsiString();
  AnsiString line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  return line;
}

// True when the device number is one the system console writes to.
bool IsConsoleDevice(dev_t device, const AnsiString& ttyClass) {
  for (const AnsiString& name : SystemConsoleNames(ttyClass)) {
    unsigned maj = 0;
    unsigned min = 0;
    char rest = 0;
    AnsiString devFile = ttyClass;
    devFile.append("/").append(name).append("/dev");
    // Each console name is resolved through its dev file and compared by number, so another node
    // or link to the same device still matches.
    const AnsiString numbers = ReadFirstLine(devFile);
    // Exactly two conversions are required: '4:64' gives 2, '4:64x' also fills rest and gives 3,
    // and an empty line gives EOF, so only a clean pair matches.
    if (std::sscanf(numbers.c_str(), "%u:%u%c", &maj, &min, &rest) == 2 &&
        makedev(maj, min) == device) {
      return true;
    }
  }
  return false;
}

}  // namespace

AnsiString DevicePath(const AnsiString& name) {
  return (!name.empty() && name[0] == '/') ? name : "/dev/" + name;
}

TDeviceRefusal CheckSerialDevice(const AnsiString& name, const AnsiString& ttyClass) {
  struct stat st {};
  if (!StatName(name, &st)) return TDeviceRefusal::None;  // opening reports why
  if (!S_ISCHR(st.st_mode)) return TDeviceRefusal::NotCharacterDevice;
  const unsigned maj = major(st.st_rdev);
  const unsigned min = minor(st.st_rdev);
  // /dev/tty5 (4:5) is refused here; /dev/ttyS0 (4:64) goes on to the console check.
  if (maj == kTtyMajor && min <= kLastConsole) return TDeviceRefusal::NotSerialTerminal;
  if (maj == kTtyAuxMajor && min <= 2) return TDeviceRefusal::NotSerialTerminal;
  // Checked last because it reads sysfs; a serial line the kernel console writes to, such as ttyS0
  // listed in console/active, is refused here.
  if (IsConsoleDevice(st.st_rdev, ttyClass)) return TDeviceRefusal::SystemConsole;
  return TDeviceRefusal::None;
}

std::vector<AnsiString> SystemConsoleNames(const AnsiString& ttyClass) {
  std::vector<AnsiString> names;
  const AnsiString active = ReadFirstLine(ttyClass + "/console/active");
  std::size_t from = 0;
  while (from < active.size()) {
    // Pieces are split at single spaces; an empty piece from a doubled space is skipped below.
    std::size_t end = active.find(' ', from);
    if (end == AnsiString::npos) end = active.size();
    const AnsiString name = active.substr(from, end - from);
    // Plain tty names only: nothing in the file may lead out of the class.
    if (!name.empty() && name != "." && name != ".." && name.find('/') == AnsiString::npos) {
      names.push_back(name);
    }
    // end + 1 steps past the space; after the last piece it exceeds size and ends the loop.
    from = end + 1;
  }
  return names;
}

AnsiString DeviceGroupName(const AnsiString& name) {
  struct stat st {};
  if (!StatName(name, &st)) return AnsiString();
  group entry{};
  group* found = nullptr;
  char buffer[4096];
  // When the gid has no entry, or the 4096-byte buffer is too small for it, the numeric gid is
  // returned as text.
  if (getgrgid_r(st.st_gid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) {
    return std::to_string(st.st_gid);
  }
  return found->gr_name;
}

std::vector<TDeviceHolder> DeviceHolders(const AnsiString& name, std::size_t most) {
  std::vector<TDeviceHolder> holders;
  struct stat device {};
  if (!StatName(name, &device) || !S_ISCHR(device.st_mode)) return holders;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return holders;
  const int self = getpid();
  // Each stream is this call's own: readdir is safe here.
  while (dirent* entry = readdir(proc)) {  // NOLINT(concurrency-mt-unsafe)
    // The cap is checked before each process, so at most 'most' holders are gathered, and a cap of
    // 0 gives none.
    if (holders.size() >= most) break;
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Only all-digit names are process folders; this process is skipped since it may hold the
    // device itself.
    if (end == entry->d_name || *end != '\0' || pid <= 0 || pid == self) continue;
    const std::string fdFolder = "/proc/" + std::string(entry->d_name) + "/fd";
    DIR* fds = opendir(fdFolder.c_str());
    if (fds == nullptr) continue;  // another user's process: not ours to see
    bool holds = false;
    while (dirent* fd = readdir(fds)) {  // NOLINT(concurrency-mt-unsafe)
      if (fd->d_name[0] == '.') continue;
      struct stat st {};
      // stat follows the fd link to the open file, so the device is found whatever path the
      // process opened it by.
      if (stat((fdFolder + "/" + fd->d_name).c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
          st.st_rdev == device.st_rdev) {
        holds = true;
        break;
      }
    }
    closedir(fds);
    if (!holds) continue;
    TDeviceHolder holder;
    holder.Pid = static_cast<int>(pid);
    // A process that ends before its comm is read is still listed, with an empty Program.
    if (FILE* comm = std::fopen(("/proc/" + std::string(entry->d_name) + "/comm").c_str(), "re")) {
      char text[64] = {};
      if (std::fgets(text, sizeof text, comm) != nullptr) {
        holder.Program = text;
        while (!holder.Program.empty() && holder.Program.back() == '\n') holder.Program.pop_back();
      }
      (void)std::fclose(comm);
    }
    holders.push_back(holder);
  }
  closedir(proc);
  return holders;
}

std::uint64_t DeviceIdentity(const AnsiString& name) {
  struct stat st {};
  if (!StatName(name, &st) || !S_ISCHR(st.st_mode)) return 0;
  return static_cast<std::uint64_t>(st.st_rdev);
}

AnsiString StableDeviceName(const AnsiString& name) {
  // A name that leads to no character device returns empty at once, so identity 0 never matches a
  // link.
  const std::uint64_t identity = DeviceIdentity(name);
  if (identity == 0) return AnsiString();
  const char* const folder = "/dev/serial/by-id";
  DIR* dir = opendir(folder);
  if (dir == nullptr) return AnsiString();
  AnsiString found;
  while (dirent* entry = readdir(dir)) {  // NOLINT(concurrency-mt-unsafe)
    if (entry->d_name[0] == '.') continue;
    const AnsiString link = AnsiString(folder) + "/" + entry->d_name;
    // The first link in readdir order that leads to the same device number wins.
    if (DeviceIdentity(link) == identity) {
      found = link;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace serial
