// The translation layer's system services on Windows: the catalogue is mapped with
// CreateFileMappingW/MapViewOfFile (the file and mapping handles are closed at once, the view
// keeps the file), paths are wide (support/wintext.h), the environment is read with
// GetEnvironmentVariableW and converted to the code page, error texts are the system's
// message (support/wintext.h).
#include <windows.h>

#include <vector>

#include "i18n/catalogue_file.h"
#include "support/wintext.h"

TMapResult MapWholeFile(const AnsiString& path, TMappedFile& file, AnsiString& reason) {
  file = TMappedFile();
  if (path.find('\0') != AnsiString::npos) return TMapResult::OpenFailed;
  const HANDLE handle =
      CreateFileW(wintext::ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return TMapResult::OpenFailed;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle, &size) || size.QuadPart <= 0 ||
      static_cast<unsigned long long>(size.QuadPart) > SIZE_MAX) {
    CloseHandle(handle);
    return TMapResult::MappingFailed;
  }
  const HANDLE mapping = CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
  const void* view = mapping != nullptr ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
  const DWORD error = GetLastError();
  if (mapping != nullptr) CloseHandle(mapping);
  CloseHandle(handle);
  if (view == nullptr) {
    reason = SystemErrorText(static_cast<int>(error));
    return TMapResult::ViewFailed;
  }
  file.Data = static_cast<const unsigned char*>(view);
  file.Size = static_cast<std::size_t>(size.QuadPart);
  return TMapResult::Mapped;
}

void ReleaseMappedFile(TMappedFile& file) {
  if (file.Data != nullptr) UnmapViewOfFile(file.Data);
  file = TMappedFile();
}

bool RegularFileExists(const AnsiString& path) {
  if (path.find('\0') != AnsiString::npos) return false;
  const DWORD attr = GetFileAttributesW(wintext::ToWide(path).c_str());
  return attr != INVALID_FILE_ATTRIBUTES &&
         (attr & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

AnsiString EnvironmentValue(const char* name) {
  const std::wstring wide = wintext::ToWide(name);
  const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) return AnsiString();
  std::vector<wchar_t> value(size);
  const DWORD n = GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  if (n == 0 || n >= size) return AnsiString();
  return wintext::FromWide(value.data(), n);
}

AnsiString SystemErrorText(int errorNumber) {
  return wintext::SystemMessage(static_cast<unsigned long>(errorNumber));
}
