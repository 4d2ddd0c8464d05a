// Port discovery on Windows (app/ports.h): the values of
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM, one per serial port the drivers have announced,
// whose data are the port names ("COM3"). They are listed by name, sorted by COM number (COM2
// before COM10); names that are not COMn come after, in text order. The discovery roots of Linux
// are kept for callers but not used. There is no virtual ports folder (a virtual display is any
// COM port), so there are no stale links and no descriptions to give.
#include <windows.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/ports.h"
#include "support/stringlist.h"
#include "support/textrules.h"
#include "support/wintext.h"

namespace {

// The number of "COMn" (letter case ignored), or 0 for any other name.
unsigned long ComNumber(const AnsiString& name) {
  if (name.size() < 4 || UpperCodePage(name.substr(0, 3)) != "COM") return 0;
  unsigned long number = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || number > 100000) return 0;
    number = number * 10 + static_cast<unsigned long>(name[i] - '0');
  }
  return number;
}

std::vector<AnsiString> RegisteredPorts() {
  std::vector<AnsiString> names;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return names;
  }
  for (DWORD index = 0;; ++index) {
    wchar_t valueName[256];
    DWORD nameLength = 256;
    wchar_t data[256];
    DWORD dataBytes = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    const LONG status = RegEnumValueW(key, index, valueName, &nameLength, nullptr, &type,
                                      reinterpret_cast<BYTE*>(data), &dataBytes);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS || type != REG_SZ) continue;
    std::size_t length = dataBytes / sizeof(wchar_t);
    while (length > 0 && data[length - 1] == L'\0') --length;
    if (length > 0) names.push_back(wintext::FromWide(data, length));
  }
  RegCloseKey(key);
  return names;
}

std::mutex g_rootsMutex;
std::optional<TPortRoots> g_roots;

}  // namespace

TPortsFolderChoice ChooseVirtualPortsFolder(bool) { return TPortsFolderChoice{}; }

AnsiString VirtualPortsFolder() { return AnsiString(); }

bool EnsureVirtualPortsFolder() { return false; }

TPortRoots CurrentPortRoots() {
  std::lock_guard lock(g_rootsMutex);
  return g_roots ? *g_roots : TPortRoots{};
}

TPortRoots SetPortRoots(const TPortRoots& roots) {
  std::lock_guard lock(g_rootsMutex);
  TPortRoots previous = g_roots ? *g_roots : TPortRoots{};
  g_roots = roots;
  return previous;
}

void ResetPortRoots() {
  std::lock_guard lock(g_rootsMutex);
  g_roots.reset();
}

void enumports(TStringList& list) { EnumPortsIn(CurrentPortRoots(), list); }

std::vector<AnsiString> DescribePort(const AnsiString&) { return {}; }

bool IsStaleVirtualPort(const AnsiString&) { return false; }

void EnumPortsIn(const TPortRoots&, TStringList& list) {
  std::vector<AnsiString> names = RegisteredPorts();
  std::sort(names.begin(), names.end(), [](const AnsiString& a, const AnsiString& b) {
    const unsigned long na = ComNumber(a), nb = ComNumber(b);
    if ((na != 0) != (nb != 0)) return na != 0;
    if (na != nb) return na < nb;
    return CompareTextLocale(a, b) < 0;
  });
  names.erase(std::unique(names.begin(), names.end()), names.end());
  list.ClearItems();
  for (const AnsiString& name : names) list.AddItem(name);
}
