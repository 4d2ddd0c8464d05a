// Port discovery on Linux: the tty class of sysfs and the virtual ports folder (app/ports.h).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/ports.h"
#include "support/stringlist.h"
#include "support/textrules.h"

namespace {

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
  while (const dirent* entry = readdir(dir)) {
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

void EnumPortsIn(const TPortRoots& roots, TStringList& list) {
  TStringList found;
  if (!roots.SysClassTty.empty()) {
    for (const AnsiString& name : EntryNames(roots.SysClassTty)) {
      if (IsRealSerialPort(roots.SysClassTty + "/" + name, name)) found.AddItem("/dev/" + name);
    }
  }
  if (!roots.VirtualPorts.empty()) {
    for (const AnsiString& name : EntryNames(roots.VirtualPorts)) {
      const AnsiString link = roots.VirtualPorts + "/" + name;
      if (IsSymlink(link) && IsCharDevice(link)) found.AddItem(link);
    }
  }
  found.SortItems();
  list.ClearItems();
  list.CopyItems(found);
}

