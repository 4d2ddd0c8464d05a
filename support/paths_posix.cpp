// The folder listing on Linux: opendir/readdir, each entry judged by fstatat.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

#include "support/paths.h"

namespace {

// The text up to its first zero byte, as the platform's file calls see a path.
std::string UpToZero(const AnsiString& text) { return text.substr(0, text.find('\0')); }

// "*" matches any run of bytes (also none), "?" any one byte, every other byte itself (letter case
// counts, as names on Linux file systems do). Iterative with one back-track point: linear memory,
// at most O(name x pattern) steps.
bool Matches(const char* pattern, std::size_t plen, const char* name, std::size_t nlen) {
  std::size_t p = 0, n = 0;
  std::size_t starP = std::string::npos, starN = 0;
  while (n < nlen) {
    if (p < plen && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < plen && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (starP != std::string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < plen && pattern[p] == '*') ++p;
  return p == plen;
}

struct Listing {
  DIR* dir = nullptr;
  std::string filePattern;
};

constexpr std::size_t kMaxName = 259;

// The attributes of a listing entry, from the entry itself (a symbolic link is judged by what it
// points to; a dangling one is a "system" entry).
int EntryAttributes(const struct stat& st, const char* name) {
  int attr = 0;
  if (S_ISDIR(st.st_mode))
    attr |= faDirectory;
  else if (!S_ISREG(st.st_mode))
    attr |= faSysFile;  // devices, fifos, sockets, dangling links
  if ((st.st_mode & S_IWUSR) == 0) attr |= faReadOnly;
  if (name[0] == '.') attr |= faHidden;
  if (S_ISREG(st.st_mode)) attr |= faArchive;
  return attr;
}

// Reads entries until one matches the file pattern and carries no excluded attribute; fills rec.
// Returns 0, ENOENT when the folder has no more such entries, or the errno of a failed readdir.
int NextMatch(Listing& listing, TSearchRec& rec) {
  const int fd = dirfd(listing.dir);
  for (;;) {
    errno = 0;
    // One stream per listing, owned by one caller: readdir is safe here.
    const dirent* entry = readdir(listing.dir);  // NOLINT(concurrency-mt-unsafe)
    if (entry == nullptr) return errno != 0 ? errno : ENOENT;
    const char* name = entry->d_name;
    const std::size_t length = std::strlen(name);
    if (!Matches(listing.filePattern.data(), listing.filePattern.size(), name, length)) continue;
    struct stat st {};
    if (fstatat(fd, name, &st, 0) != 0 && fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      st = {};  // vanished in between: listed with what readdir said
      st.st_mode = entry->d_type == DT_DIR ? S_IFDIR : (entry->d_type == DT_REG ? S_IFREG : 0);
      st.st_mode |= S_IWUSR;
    }
    const int attr = EntryAttributes(st, name);
    if ((attr & rec.ExcludeAttr) != 0) continue;
    rec.Name.assign(name, length < kMaxName ? length : kMaxName);
    rec.Size = static_cast<std::int64_t>(st.st_size);
    rec.Attr = attr;
    std::tm local{};
    const time_t mtime = st.st_mtime;
    rec.Time = static_cast<std::int64_t>(mtime);
    if (localtime_r(&mtime, &local) != nullptr) rec.Time += local.tm_gmtoff;
    return 0;
  }
}

}  // namespace

bool SameFile(const AnsiString& a, const AnsiString& b) {
  struct stat sa {};
  struct stat sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool FolderExists(const AnsiString& path) {
  const std::string name = UpToZero(path);
  struct stat st {};
  return !name.empty() && stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EntryExists(const AnsiString& path) {
  const std::string name = UpToZero(path);
  struct stat st {};
  return !name.empty() && lstat(name.c_str(), &st) == 0;
}

int ListFirst(const AnsiString& pattern, int attrMask, TSearchRec& rec) {
  ListClose(rec);
  const std::string full = UpToZero(pattern);
  const auto cut = static_cast<std::size_t>(LastDelimiterAt(AnsiString(1, PathDelim), full));
  const std::string folder = cut > 0 ? full.substr(0, cut) : std::string(".");
  auto* listing = new (std::nothrow) Listing;
  if (listing == nullptr) return ENOMEM;
  listing->filePattern = full.substr(cut);
  if (listing->filePattern.empty()) {  // "folder/" names no file: nothing matches
    delete listing;
    return ENOENT;
  }
  listing->dir = opendir(folder.c_str());
  if (listing->dir == nullptr) {
    const int err = errno != 0 ? errno : ENOENT;
    delete listing;
    return err;
  }
  rec.ExcludeAttr = (faHidden | faSysFile | faVolumeId | faDirectory) & ~attrMask;
  const int code = NextMatch(*listing, rec);
  if (code != 0) {
    closedir(listing->dir);
    delete listing;
    return code;
  }
  rec.Handle = listing;
  return 0;
}

int ListNext(TSearchRec& rec) {
  if (rec.Handle == nullptr) return EBADF;
  return NextMatch(*static_cast<Listing*>(rec.Handle), rec);
}

void ListClose(TSearchRec& rec) {
  if (rec.Handle == nullptr) return;
  auto* listing = static_cast<Listing*>(rec.Handle);
  closedir(listing->dir);
  delete listing;
  rec.Handle = nullptr;
}
