// Port discovery on Windows (app/ports.h): the values of
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM, one per serial port the drivers have announced,
// whose data are the port names ("COM3"); app/ports.cpp sorts them. The discovery roots of Linux
// are kept for callers but not used. There is no virtual ports folder (a virtual display is any
// COM port), so there are no stale links and no descriptions to give.
#include <windows.h>

#include <string>
#include <vector>

#include "app/ports.h"
#include "app/ports_backend.h"
#include "support/wintext.h"

namespace {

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

}  // namespace

TPortsFolderChoice ChooseVirtualPortsFolder(bool) { return TPortsFolderChoice{}; }

AnsiString VirtualPortsFolder() { return AnsiString(); }

bool EnsureVirtualPortsFolder() { return false; }

TPortRoots CurrentPortRoots() { return TPortRoots{}; }

std::vector<AnsiString> DescribePort(const AnsiString&) { return {}; }

bool IsStaleVirtualPort(const AnsiString&) { return false; }

std::vector<AnsiString> SystemPortNames(const TPortRoots&) { return RegisteredPorts(); }
