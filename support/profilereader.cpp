#include "support/profilereader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unordered_map>

#include "support/posixcompat.h"
#include "support/profileindex.h"

namespace {

// What identifies one state of a file: any write, truncation, replacement or timestamp change
// alters at least one field.
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const FileStamp& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

FileStamp StampOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, posixcompat::ModifiedTime(st),
          posixcompat::ChangedTime(st)};
}

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// True when the file's last change (content or status) lies more than ProfileSettleSeconds before
// readStart: any later write then carries a newer timestamp, whatever the file system's tick.
bool SettledBefore(const FileStamp& stamp, const timespec& readStart) {
  timespec limit = readStart;
  limit.tv_sec -= ProfileSettleSeconds;
  return Before(stamp.modified, limit) && Before(stamp.changed, limit);
}

// Reads the regular file at path whole (at most ProfileMaxFileBytes). False when it cannot be
// opened, is not a regular file or a read fails.
bool ReadRegularFile(const AnsiString& path, std::string& bytes, FileStamp& stamp) {
  // O_NONBLOCK: should the path have become a FIFO since the stat, opening does not wait.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    stamp = StampOf(st);
    // The size is a hint only: the file may grow or shrink while it is read.
    std::size_t capacity = std::min<std::size_t>(
        static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)) + 1, ProfileMaxFileBytes);
    bytes.resize(std::max<std::size_t>(capacity, 4096));
    std::size_t filled = 0;
    while (filled < ProfileMaxFileBytes) {
      if (filled == bytes.size()) bytes.resize(std::min(bytes.size() * 2, ProfileMaxFileBytes));
      const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        ok = false;
        break;
      }
      if (got == 0) break;
      filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
  }
  ::close(fd);
  return ok;
}

struct CacheEntry {
  FileStamp stamp;
  std::shared_ptr<const ProfileIndex> index;
  std::uint64_t lastUse = 0;
};

// The cache holds at most this many files and this much memory (file bytes and index); the least
// recently used entries leave first. A file whose index alone is larger is parsed on every read.
constexpr std::size_t kMaxCachedFiles = 32;
constexpr std::size_t kMaxCachedBytes = std::size_t{32} << 20;

class ProfileCache {
 public:
  std::shared_ptr<const ProfileIndex> Load(const AnsiString& path) {
    // A name holding a zero byte names no file.
    if (path.find('\0') != AnsiString::npos) return nullptr;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      Forget(path);
      return nullptr;
    }
    {
      std::lock_guard lock(mutex_);
      const auto it = entries_.find(path);
      if (it != entries_.end()) {
        if (it->second.stamp == StampOf(st)) {
          it->second.lastUse = ++useClock_;
          return it->second.index;
        }
        cachedBytes_ -= it->second.index->MemoryEstimate();
        entries_.erase(it);
      }
    }

    timespec readStart{};
    ::clock_gettime(CLOCK_REALTIME, &readStart);
    std::string bytes;
    FileStamp stamp;
    if (!ReadRegularFile(path, bytes, stamp)) return nullptr;
    auto index = ProfileIndex::Build(std::move(bytes));
    if (SettledBefore(stamp, readStart) && index->MemoryEstimate() <= kMaxCachedBytes) {
      Keep(path, stamp, index);
    }
    return index;
  }

  void Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    cachedBytes_ = 0;
  }

 private:
  void Forget(const AnsiString& path) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(path);
    if (it == entries_.end()) return;
    cachedBytes_ -= it->second.index->MemoryEstimate();
    entries_.erase(it);
  }

  void Keep(const AnsiString& path, const FileStamp& stamp,
            const std::shared_ptr<const ProfileIndex>& index) {
    std::lock_guard lock(mutex_);
    // Another thread may have kept the same file meanwhile; the newer parse replaces it.
    const auto old = entries_.find(path);
    if (old != entries_.end()) {
      cachedBytes_ -= old->second.index->MemoryEstimate();
      entries_.erase(old);
    }
    while (!entries_.empty() && (entries_.size() >= kMaxCachedFiles ||
                                 cachedBytes_ + index->MemoryEstimate() > kMaxCachedBytes)) {
      const auto oldest = std::min_element(
          entries_.begin(), entries_.end(),
          [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
      cachedBytes_ -= oldest->second.index->MemoryEstimate();
      entries_.erase(oldest);
    }
    entries_[path] = CacheEntry{stamp, index, ++useClock_};
    cachedBytes_ += index->MemoryEstimate();
  }

  std::mutex mutex_;
  std::unordered_map<AnsiString, CacheEntry> entries_;
  std::size_t cachedBytes_ = 0;
  std::uint64_t useClock_ = 0;
};

ProfileCache& Cache() {
  static ProfileCache cache;
  return cache;
}

}  // namespace

std::size_t ProfileReadValue(const AnsiString& path, std::string_view section, std::string_view key,
                             std::string_view fallback, char* buffer, std::size_t size) {
  if (size == 0) return 0;
  std::string_view value = fallback;
  const auto index = Cache().Load(path);
  if (index) {
    if (const auto* s = index->FindSection(section)) {
      if (const auto* k = ProfileIndex::FindKey(*s, key)) value = k->value;
    }
  }
  const std::size_t count = std::min(value.size(), size - 1);
  std::memcpy(buffer, value.data(), count);
  buffer[count] = '\0';
  return count;
}

std::size_t ProfileReadKeyNames(const AnsiString& path, std::string_view section, char* buffer,
                                std::size_t size) {
  if (size == 0) return 0;
  std::size_t used = 0;
  const auto index = Cache().Load(path);
  const ProfileIndex::Section* s = index ? index->FindSection(section) : nullptr;
  if (s) {
    for (const auto& key : s->keys) {
      // The name, its zero byte and the final zero byte must fit.
      if (key.name.size() + 2 > size - used) break;
      std::memcpy(buffer + used, key.name.data(), key.name.size());
      used += key.name.size();
      buffer[used++] = '\0';
    }
  }
  buffer[used] = '\0';
  if (used == 0 && size > 1) buffer[1] = '\0';
  return used;
}

void ProfileCacheClear() { Cache().Clear(); }
