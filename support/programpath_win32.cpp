// Where the running program lies, on Windows: GetModuleFileNameW of the program, with "/" as the
// delimiter (see support/wintext.h).
#include <shlobj.h>
#include <windows.h>

#include <vector>

#include "support/programpath.h"
#include "support/wintext.h"

AnsiString ProgramFilePath() {
  // GetModuleFileNameW truncates silently but then fills the whole buffer: grow until it fits.
  for (DWORD size = 260; size <= 32768 * 2; size *= 2) {
    std::vector<wchar_t> buffer(size);
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (n == 0) return AnsiString();
    if (n < size) return wintext::PathFromWide(std::wstring(buffer.data(), n));
  }
  return AnsiString();
}

AnsiString UserDataFolder() {
  wchar_t* folder = nullptr;
  AnsiString path;
  if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder) == S_OK) {
    path = wintext::PathFromWide(folder);
  }
  CoTaskMemFree(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}
