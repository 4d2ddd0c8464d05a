// The virtual ports folder: where the virtual display and other programs publish pseudo-terminals
// as symbolic links for port discovery, and the lock files that tell a live link from a stale one.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/ports.h"
#include "app/virtuallinks.h"
#include "support/readablefile.h"

namespace {

AnsiString Uid() { return std::to_string(getuid()); }

// Why path, an existing entry, may not hold the ports (empty when it may): it must be a folder
// itself (not a link to one), owned by the user and writable by nobody else.
AnsiString UnsafeBecause(const AnsiString& path, const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return path + " is not a folder";
  if (st.st_uid != getuid()) {
    return path + " belongs to user " + std::to_string(st.st_uid) + ", not to user " + Uid();
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return path + " is writable by group or others";
  return AnsiString();
}

// Checks (and with create, makes) each level of base/rest: the levels below base are checked
// one by one, so that nobody else can swap a level for a link or move the folder. Empty when the
// folder is usable (or may be created later), otherwise why not.
AnsiString CheckLevels(const AnsiString& base, const AnsiString& rest, bool create) {
  AnsiString level = base;
  std::size_t from = 0;
  while (from <= rest.size()) {
    const std::size_t slash = rest.find('/', from);
    level += "/" + rest.substr(from, slash == AnsiString::npos ? AnsiString::npos : slash - from);
    from = slash == AnsiString::npos ? rest.size() + 1 : slash + 1;
    struct stat st {};
    if (lstat(level.c_str(), &st) != 0) {
      if (errno != ENOENT) return level + ": " + ErrorNumberText(errno);
      if (!create) return AnsiString();  // made by the first program that publishes a port
      if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
        return "cannot create " + level + ": " + ErrorNumberText(errno);
      }
      if (lstat(level.c_str(), &st) != 0) return level + ": " + ErrorNumberText(errno);
    }
    AnsiString why = UnsafeBecause(level, st);
    if (!why.empty()) return why;
  }
  return AnsiString();
}

// XDG_RUNTIME_DIR when it can be used: absolute, an existing folder, the user's own.
AnsiString RuntimeFolder(AnsiString& refused) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");  // NOLINT(concurrency-mt-unsafe)
  if (!runtime || !*runtime) return AnsiString();
  AnsiString folder = runtime;
  struct stat st {};
  if (folder[0] != '/') {
    refused = "XDG_RUNTIME_DIR (" + folder + ") is not an absolute path";
  } else if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    refused = "XDG_RUNTIME_DIR (" + folder + ") is not an existing folder";
  } else if (st.st_uid != getuid()) {
    refused = "XDG_RUNTIME_DIR (" + folder + ") does not belong to user " + Uid();
  } else {
    return folder;
  }
  return AnsiString();
}

TPortsFolderChoice Choose(bool create) {
  TPortsFolderChoice choice;
  AnsiString refused;
  const AnsiString runtime = RuntimeFolder(refused);
  if (!refused.empty()) choice.Refused.push_back(refused);
  if (!runtime.empty()) {
    const AnsiString why = CheckLevels(runtime, "ledtest/ports", create);
    if (why.empty()) {
      choice.Folder = runtime + "/ledtest/ports";
      return choice;
    }
    choice.Refused.push_back("virtual ports folder refused: " + why);
  }
  const AnsiString why = CheckLevels("/tmp", "ledtest-" + Uid() + "/ports", create);
  if (why.empty()) {
    choice.Folder = "/tmp/ledtest-" + Uid() + "/ports";
  } else {
    choice.Refused.push_back("virtual ports folder refused: " + why);
  }
  return choice;
}

}  // namespace

TPortsFolderChoice ChooseVirtualPortsFolder(bool create) { return Choose(create); }

AnsiString UnsafePortsFolder(const AnsiString& folder) {
  if (folder.empty()) return AnsiString();
  AnsiString path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  const AnsiString parent =
      slash == AnsiString::npos || slash == 0 ? AnsiString() : path.substr(0, slash);
  // The folder and the level above it, as the start checks the levels it made.
  for (const AnsiString& level : {parent, path}) {
    if (level.empty()) continue;
    struct stat st {};
    if (lstat(level.c_str(), &st) != 0) {
      if (errno == ENOENT) return AnsiString();  // gone: nothing is listed from it anyway
      return level + ": " + ErrorNumberText(errno);
    }
    AnsiString why = UnsafeBecause(level, st);
    if (!why.empty()) return why;
  }
  return AnsiString();
}

AnsiString VirtualPortsFolder() { return Choose(false).Folder; }

bool EnsureVirtualPortsFolder() {
  const TPortsFolderChoice choice = Choose(true);
  return !choice.Folder.empty();
}

// ---- lock files ----

AnsiString LinkLockPath(const AnsiString& linkPath) { return linkPath + ".lock"; }

TLinkState VirtualLinkState(const AnsiString& linkPath) {
  struct stat st {};
  if (lstat(linkPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return TLinkState::NotALink;
  // Opened for reading only: its close is not one the folder watch reports, so looking does not
  // wake the watchers.
  const int fd =
      open(LinkLockPath(linkPath).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? TLinkState::HandMade : TLinkState::Live;
  struct stat lockStat {};
  TLinkState state = TLinkState::Live;
  if (fstat(fd, &lockStat) == 0 && S_ISREG(lockStat.st_mode) && flock(fd, LOCK_SH | LOCK_NB) == 0) {
    state = TLinkState::Stale;  // nobody holds it: its program has ended
  }
  close(fd);  // also releases the shared lock
  return state;
}

TLinkLock::~TLinkLock() { Release(); }

TLinkLock::TResult TLinkLock::Take(const AnsiString& linkPath) {
  Release();
  const AnsiString path = LinkLockPath(linkPath);
  // A program that looks at the lock holds it shared for a moment: try again a little while.
  for (int attempt = 0; attempt < 40; ++attempt) {
    struct stat before {};
    const bool existed = lstat(path.c_str(), &before) == 0;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return TResult::Failed;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      close(fd);
      if (errno != EWOULDBLOCK) return TResult::Failed;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    // The file may have been removed (or replaced) by its last holder between our open and the
    // lock: only a lock on the file that is still there counts.
    struct stat held {};
    struct stat now {};
    if (fstat(fd, &held) != 0 || lstat(path.c_str(), &now) != 0 || held.st_ino != now.st_ino ||
        held.st_dev != now.st_dev || !S_ISREG(held.st_mode)) {
      close(fd);
      if (attempt > 20) return TResult::Failed;
      continue;
    }
    fd_ = fd;
    path_ = path;
    existed_ = existed;
    return TResult::Taken;
  }
  return TResult::Held;
}

void TLinkLock::Release() {
  if (fd_ < 0) return;
  unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
  path_.clear();
}
