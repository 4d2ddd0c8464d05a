// The folder listing on Windows: FindFirstFileW/FindNextFileW with the system's own matching of
// "*" and "?" (letter case ignored, as Windows names are), the entry's attributes as the system
// gives them, and the last write time as local date and time. Error numbers are GetLastError()
// values: ERROR_FILE_NOT_FOUND (2) when nothing matches or at the end, as ENOENT (2) on Linux.
#include <windows.h>

#include <cerrno>
#include <new>

#include "support/paths.h"
#include "support/wintext.h"

namespace {

constexpr std::size_t kMaxName = 259;

struct Listing {
  HANDLE find = INVALID_HANDLE_VALUE;
};

std::int64_t LocalEpochSeconds(const FILETIME& utc) {
  FILETIME local{};
  if (!FileTimeToLocalFileTime(&utc, &local)) local = utc;
  ULARGE_INTEGER ticks{};
  ticks.LowPart = local.dwLowDateTime;
  ticks.HighPart = local.dwHighDateTime;
  // 100 ns ticks since 1601-01-01; 11644473600 s between 1601 and 1970.
  return static_cast<std::int64_t>(ticks.QuadPart / 10000000ull) - 11644473600ll;
}

int Attributes(DWORD system) {
  int attr = 0;
  if (system & FILE_ATTRIBUTE_READONLY) attr |= faReadOnly;
  if (system & FILE_ATTRIBUTE_HIDDEN) attr |= faHidden;
  if (system & FILE_ATTRIBUTE_SYSTEM) attr |= faSysFile;
  if (system & FILE_ATTRIBUTE_DIRECTORY) attr |= faDirectory;
  if (system & FILE_ATTRIBUTE_ARCHIVE) attr |= faArchive;
  return attr;
}

// Fills rec from data when it carries no excluded attribute.
bool Take(const WIN32_FIND_DATAW& data, TSearchRec& rec) {
  const int attr = Attributes(data.dwFileAttributes);
  if ((attr & rec.ExcludeAttr) != 0) return false;
  AnsiString name = wintext::FromWide(data.cFileName, wcslen(data.cFileName));
  if (name.size() > kMaxName) name.resize(kMaxName);
  rec.Name = name;
  rec.Size = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                       data.nFileSizeLow);
  rec.Attr = attr;
  rec.Time = LocalEpochSeconds(data.ftLastWriteTime);
  return true;
}

int NextMatch(Listing& listing, TSearchRec& rec) {
  WIN32_FIND_DATAW data{};
  while (FindNextFileW(listing.find, &data)) {
    if (Take(data, rec)) return 0;
  }
  const DWORD error = GetLastError();
  return error == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : static_cast<int>(error);
}

}  // namespace

namespace {

// The volume and file index of an existing file or folder (opened for no access, so a file held
// by another program is looked at too).
bool FileIdentity(const AnsiString& path, BY_HANDLE_FILE_INFORMATION* info) {
  const HANDLE file = CreateFileW(wintext::ToWide(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileInformationByHandle(file, info) != 0;
  CloseHandle(file);
  return known;
}

}  // namespace

bool SameFile(const AnsiString& a, const AnsiString& b) {
  BY_HANDLE_FILE_INFORMATION ia{};
  BY_HANDLE_FILE_INFORMATION ib{};
  return FileIdentity(a, &ia) && FileIdentity(b, &ib) &&
         ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

bool FolderExists(const AnsiString& path) {
  const AnsiString name = path.substr(0, path.find('\0'));
  if (name.empty()) return false;
  const DWORD attr = GetFileAttributesW(wintext::ToWide(name).c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool EntryExists(const AnsiString& path) {
  const AnsiString name = path.substr(0, path.find('\0'));
  return !name.empty() &&
         GetFileAttributesW(wintext::ToWide(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

int ListFirst(const AnsiString& pattern, int attrMask, TSearchRec& rec) {
  ListClose(rec);
  const AnsiString full = pattern.substr(0, pattern.find('\0'));
  if (full.empty() || full.back() == '/' || full.back() == '\\') return ERROR_FILE_NOT_FOUND;
  auto* listing = new (std::nothrow) Listing;
  if (listing == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  rec.ExcludeAttr = (faHidden | faSysFile | faVolumeId | faDirectory) & ~attrMask;
  WIN32_FIND_DATAW data{};
  listing->find = FindFirstFileW(wintext::ToWide(full).c_str(), &data);
  if (listing->find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    delete listing;
    return error == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : static_cast<int>(error);
  }
  int code = Take(data, rec) ? 0 : NextMatch(*listing, rec);
  if (code != 0) {
    FindClose(listing->find);
    delete listing;
    return code;
  }
  rec.Handle = listing;
  return 0;
}

int ListNext(TSearchRec& rec) {
  if (rec.Handle == nullptr) return ERROR_INVALID_HANDLE;
  return NextMatch(*static_cast<Listing*>(rec.Handle), rec);
}

void ListClose(TSearchRec& rec) {
  if (rec.Handle == nullptr) return;
  auto* listing = static_cast<Listing*>(rec.Handle);
  FindClose(listing->find);
  delete listing;
  rec.Handle = nullptr;
}
