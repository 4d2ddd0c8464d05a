#include "tools/ledsim/simport.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include "app/virtuallinks.h"
#include "support/posixcompat.h"
#include "support/precisesleep.h"
#include "support/readablefile.h"
#include "tools/ledsim/linepacer.h"
#include "tools/ledsim/senderline.h"

namespace ledsim {
namespace {

// A link whose target is an existing character device is held by a live program.
bool LinkIsLive(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool IsLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// When path exists as something other than the file type (S_IFREG, S_IFLNK), what it is ("a
// folder"); else null (missing, or of that type).
const char* NotA(const std::string& path, mode_t type) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || (st.st_mode & S_IFMT) == type) return nullptr;
  switch (st.st_mode & S_IFMT) {
    case S_IFDIR:
      return "a folder";
    case S_IFIFO:
      return "a named pipe";
    case S_IFSOCK:
      return "a socket";
    case S_IFCHR:
    case S_IFBLK:
      return "a device";
    case S_IFLNK:
      return "a symbolic link";
    default:
      return "a file";
  }
}

std::string ReadLink(const std::string& path) {
  char buf[4096];
  const ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
  return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

// Puts a link to target in place of the link at path in one step: a new link under a temporary
// name in the folder above (same file system, not listed as a port), renamed over the old one, so
// that the name never goes missing for a list taken meanwhile. 0 or the error number.
int ReplaceLink(const std::string& target, const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
  const std::size_t above = folder.find_last_of('/');
  const std::string parent = above == std::string::npos ? std::string(".")
                             : above == 0               ? std::string("/")
                                                        : folder.substr(0, above);
  const std::string temporary = (parent == "/" ? std::string() : parent) + "/.ledsim-link-" +
                                std::to_string(getpid()) + "-" +
                                path.substr(slash == std::string::npos ? 0 : slash + 1);
  unlink(temporary.c_str());  // one left by a killed run of this process id
  if (symlink(target.c_str(), temporary.c_str()) == 0) {
    if (rename(temporary.c_str(), path.c_str()) == 0) return 0;
    unlink(temporary.c_str());
  }
  // The folder above could not take the temporary link: remove and create (a moment without it).
  unlink(path.c_str());
  return symlink(target.c_str(), path.c_str()) == 0 ? 0 : errno;
}

timespec ToTimespec(std::int64_t ns) {
  if (ns < 0) ns = 0;
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(ns / 1000000000);
  ts.tv_nsec = static_cast<long>(ns % 1000000000);
  return ts;
}

}  // namespace

TSimPort::~TSimPort() {
  Unpublish();
  if (master_ >= 0) close(master_);
}

bool TSimPort::Open(const std::string& folder, const std::string& name) {
  int slave = -1;
  if (openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) {
    error_ = std::string("cannot open a pseudo-terminal: ") + posixcompat::ErrorText(errno);
    return false;
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  termios tio{};
  if (tcgetattr(slave, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
  }
  char device[256] = {};
  devicePath_ = ttyname_r(slave, device, sizeof device) == 0 ? device : "";
  close(slave);
  if (devicePath_.empty()) {
    error_ = "cannot name the pseudo-terminal";
    return false;
  }

  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  for (int attempt = 1; attempt <= 99; ++attempt) {
    const std::string candidate =
        base + (name.empty()
                    ? (attempt == 1 ? std::string("ledsim") : "ledsim" + std::to_string(attempt))
                    : name);
    // Something that is no lock file where the lock goes, or no link where the link goes (a
    // pipe, a folder), is not ours to remove: the name is skipped, and said so.
    const std::string lockPath = LinkLockPath(candidate);
    std::string junk;
    if (const char* kind = NotA(lockPath, S_IFREG)) {
      junk = lockPath + " is " + kind + ", not a lock file";
    } else if (const char* other = NotA(candidate, S_IFLNK)) {
      junk = candidate + " is " + other + ", not a link";
    }
    if (!junk.empty()) {
      if (!name.empty()) {
        error_ = junk + ": remove it or pick another --name";
        return false;
      }
      skipped_.push_back(junk + ": the name is skipped");
      continue;
    }
    // The lock comes first: while another virtual display holds it the name is taken, whatever
    // the link looks like.
    const TLinkLock::TResult locked = lock_.Take(candidate);
    if (locked == TLinkLock::TResult::Failed) {
      error_ = "cannot create " + LinkLockPath(candidate) + ": " + ErrorNumberText(errno);
      return false;
    }
    if (locked == TLinkLock::TResult::Held) {
      if (!name.empty()) {
        error_ = candidate + " is in use by another virtual display";
        return false;
      }
      continue;
    }
    if (Exists(candidate)) {
      // A link beside a lock file nobody held belonged to a virtual display that has ended (its
      // pseudo-terminal number may be another program's now): replace it. Without a lock file, a
      // link to a live device was published by hand and stays.
      const bool stale = IsLink(candidate) && (lock_.Existed() || !LinkIsLive(candidate));
      if (!stale) {
        lock_.Release();
        if (!name.empty()) {
          error_ = candidate + " is in use";
          return false;
        }
        continue;
      }
      const int error = ReplaceLink(devicePath_, candidate);
      if (error != 0) {
        lock_.Release();
        error_ = "cannot replace " + candidate + ": " + ErrorNumberText(error);
        return false;
      }
      linkPath_ = candidate;
      return true;
    }
    if (symlink(devicePath_.c_str(), candidate.c_str()) != 0) {
      const int error = errno;
      lock_.Release();
      if (error == EEXIST && name.empty()) continue;  // another program took it meanwhile
      error_ = "cannot create " + candidate + ": " + ErrorNumberText(error);
      return false;
    }
    linkPath_ = candidate;
    return true;
  }
  error_ = "no free name in " + folder;
  return false;
}

void TSimPort::Unpublish() {
  if (linkPath_.empty()) return;
  if (IsLink(linkPath_) && ReadLink(linkPath_) == devicePath_) unlink(linkPath_.c_str());
  linkPath_.clear();
  lock_.Release();  // after the link: a link is never seen without its held lock
}

void TSimPort::Send(std::string bytes, std::int64_t dueNs) {
  if (bytes.empty()) return;
  if (queued_ >= kMaxQueuedBytes) {
    dropped_ += bytes.size();
    return;
  }
  if (bytes.size() > kMaxQueuedBytes - queued_) {
    dropped_ += bytes.size() - (kMaxQueuedBytes - queued_);
    bytes.resize(kMaxQueuedBytes - queued_);
  }
  queued_ += bytes.size();
  outgoing_.emplace(dueNs, std::move(bytes));  // after those due at the same time
}

void TSimPort::DropOutgoing() {
  outgoing_.clear();
  queued_ = 0;
}

bool TSimPort::WriteDue(std::int64_t nowNs) {
  while (!outgoing_.empty() && outgoing_.begin()->first <= nowNs) {
    std::string& bytes = outgoing_.begin()->second;
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
      DropOutgoing();  // the line is gone: nobody reads what waits
      return false;
    }
    queued_ -= static_cast<std::size_t>(n);
    if (static_cast<std::size_t>(n) < bytes.size()) {
      bytes.erase(0, static_cast<std::size_t>(n));
      return true;
    }
    outgoing_.erase(outgoing_.begin());
  }
  return false;
}

void TSimPort::Receive(std::int64_t idleGapNs, int stopFd,
                       const std::function<void(const TFrame&)>& onFrame,
                       std::int64_t characterNs) {
  precisesleep::LowerTimerSlack();
  // On a paced line the next byte ends a character time after the previous one: the frame ends
  // once the line has been idle for the gap on top of that.
  TFrameSplitter splitter(idleGapNs + std::max<std::int64_t>(0, characterNs));
  std::optional<TLinePacer> pacer;
  if (characterNs > 0) pacer.emplace(characterNs);
  bool waiting = false;  // paced: bytes wait in the pseudo-terminal for their turn on the line
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch >= 0) inotify_add_watch(watch, devicePath_.c_str(), IN_OPEN | IN_MODIFY);
  char buf[4096];
  bool hungUp = false;
  // Bytes that arrived at nowNs; a frame that starts with them records the sender's settings.
  auto arrived = [&](std::int64_t nowNs, std::string_view bytes) {
    if (auto frame = splitter.Poll(nowNs)) onFrame(*frame);
    if (echo_) Send(std::string(bytes), nowNs);
    TLineSettings sender;
    if (!splitter.IsOpen() && ReadSenderLine(master_, sender)) splitter.SetSender(sender);
    for (const TFrame& frame : splitter.Add(nowNs, bytes)) onFrame(frame);
  };
  bool full = false;  // due bytes wait for room in the master
  for (;;) {
    if (!outgoing_.empty() && !hungUp) full = WriteDue(precisesleep::NowNs());
    // While bytes wait for the line, the line is busy: no frame ends, and the master is not
    // watched (it would report them at once) until the next batch is due.
    std::int64_t deadline = waiting ? pacer->NextNs() : splitter.DeadlineNs();
    if (!outgoing_.empty() && !full && !hungUp) {
      const std::int64_t due = outgoing_.begin()->first;
      deadline = deadline < 0 ? due : std::min(deadline, due);
    }
    // While nobody has the slave open, wait for an open of it instead of the master (which
    // keeps reporting the hang-up), and look again now and then in case the open came through a
    // path the watch does not see.
    // A master full of due bytes is watched for room even while paced input waits.
    const int line = hungUp ? watch : (waiting && !full ? -1 : master_);
    const short lineEvents =
        static_cast<short>(hungUp ? POLLIN : ((waiting ? 0 : POLLIN) | (full ? POLLOUT : 0)));
    pollfd fds[2] = {{stopFd, POLLIN, 0}, {line, lineEvents, 0}};
    timespec timeout{};
    const timespec* timeoutPtr = nullptr;
    std::int64_t waitNs = -1;
    if (deadline >= 0) waitNs = std::max<std::int64_t>(0, deadline - precisesleep::NowNs());
    if (hungUp && (waitNs < 0 || waitNs > 50000000)) waitNs = 50000000;
    if (waitNs >= 0) {
      timeout = ToTimespec(waitNs);
      timeoutPtr = &timeout;
    }
    const int ready = ppoll(fds, 2, timeoutPtr, nullptr);
    const std::int64_t now = precisesleep::NowNs();
    if (ready < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) break;
    if (full && (fds[1].revents & POLLOUT) != 0 && !hungUp) continue;  // room: write at the top
    if (waiting) {
      const std::size_t due = pacer->Due(now, sizeof buf);
      if (due > 0) {
        const ssize_t n = read(master_, buf, due);
        for (ssize_t i = 0; i < n; ++i) arrived(pacer->TakeOne(), std::string_view(buf + i, 1));
        int left = 0;
        waiting = n > 0 && ioctl(master_, FIONREAD, &left) == 0 && left > 0;
      }
      continue;
    }
    if (hungUp) {
      if (watch >= 0 && fds[1].revents != 0) {
        char events[4096];
        while (read(watch, events, sizeof events) > 0) {
        }
      }
      hungUp = false;  // look at the master again; it reports the hang-up again if still closed
      if (auto frame = splitter.Poll(now)) onFrame(*frame);
      continue;
    }
    if (fds[1].revents & POLLIN) {
      if (pacer) {
        pacer->Start(now);
        waiting = true;
        continue;
      }
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n > 0) {
        arrived(now, std::string_view(buf, static_cast<std::size_t>(n)));
        continue;
      }
    }
    if (fds[1].revents & (POLLHUP | POLLERR)) {
      // The sender closed the port (its bytes were read above): end the open frame.
      if (auto frame = splitter.Flush()) onFrame(*frame);
      DropOutgoing();  // nobody is left to read the answers
      full = false;
      hungUp = true;
      continue;
    }
    if (auto frame = splitter.Poll(now)) onFrame(*frame);
  }
  if (auto frame = splitter.Flush()) onFrame(*frame);
  if (watch >= 0) close(watch);
}

}  // namespace ledsim
