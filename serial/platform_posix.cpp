// The posix backend of the serial platform seam (termios on Linux).
//
// How it works: Open() opens the device non-blocking and takes it exclusively (TIOCEXCL and an
// flock that fails with EWOULDBLOCK for a second opener), then keeps a Device record under the
// descriptor's number. The line record becomes a raw termios setting (standard speeds through
// cfsetspeed, any other speed through termios2/BOTHER) plus DTR/RTS through the modem-control
// ioctls. Transfers poll the descriptor together with the device's abort eventfd; a write that
// runs into its deadline (WriteTotalMultiplier x n + WriteTotalConstant ms) completes with the
// count so far. A write is done when its bytes have left the port: once the device has taken them,
// the writer waits for the output queue (TIOCOUTQ, and the transmitter's shift register where the
// driver reports it) to empty, sleeping about the time the queued bytes need on the line and then
// looking again, on the same abort eventfd and within the same deadline; at the deadline the result
// is the count that has left. Purging with the abort flags bumps the abort generation and signals
// the eventfd, so every transfer started before fails with ECANCELED. Purging the output discards
// only what a stopped or timed-out write (or one still in progress) left behind: output of
// completed writes has left the port. On a pseudo-terminal that matters: TIOCOUTQ on the slave
// reports 0 as soon as the bytes are in the peer's input, and flushing the slave's output would
// throw away what the peer has not read yet. The event wait uses an edge-triggered
// epoll: received-character events fire when the input count grows, an open port whose input
// nobody reads sleeps; transmit-empty is found with TIOCOUTQ after a write; modem and error
// events come from comparing TIOCGICOUNT snapshots, taken at every wake-up of the wait. What
// wakes it for a line change is the device's line watch (serial/linewatch.h): a helper thread
// asleep in TIOCMIWAIT that raises an eventfd in the epoll, so an idle port sleeps; each of its
// wake-ups is followed by one more look kModemPollMs later, for a change that came while the
// helper was on its way back into TIOCMIWAIT. Line errors need no wake-up of their own: the
// driver queues a character with each framing, parity, break or overrun error, and the received
// bytes wake the wait (bytes lost to a full input buffer are counted with the next wake-up). Only
// where the driver has no TIOCMIWAIT are the counters looked at every kModemPollMs. A device that
// answers ENOTTY or EINVAL to the modem ioctls (a pseudo-terminal) has no modem lines and no line
// errors, and no watch or timer. The modem-line calls go through ModemLines
// (serial/modemlines.h), which tests replace with a simulated UART. Every errno is read in one
// place, Errno().
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "serial/devicecheck.h"
#include "serial/linewatch.h"
#include "serial/modemlines.h"
#include "serial/platform.h"

// The kernel's termios2 record (asm-generic layout), declared here because the kernel header
// that carries it clashes with <termios.h>.
struct termios2 {
  tcflag_t c_iflag;
  tcflag_t c_oflag;
  tcflag_t c_cflag;
  tcflag_t c_lflag;
  cc_t c_line;
  cc_t c_cc[19];
  speed_t c_ispeed;
  speed_t c_ospeed;
};

namespace serial {
namespace {

#ifndef BOTHER
constexpr tcflag_t BOTHER = 0010000;
#endif
constexpr int kIbShift = 16;
// How often modem lines and error counters are compared while they are watched on a device
// whose driver cannot wait for a line change (no TIOCMIWAIT); also how long after a wake-up of
// the line watch the counters are looked at once more.
constexpr int kModemPollMs = 20;
// Bounds of one sleep of the drain wait: never a spin, and a stalled line (flow control) costs a
// few wake-ups a second.
constexpr std::uint64_t kDrainStepMinNs = 100'000;
constexpr std::uint64_t kDrainStepMaxNs = 50'000'000;

int Errno() { return errno; }

bool NoModemLines(int error) { return error == ENOTTY || error == EINVAL; }

std::uint64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull +
         static_cast<std::uint64_t>(ts.tv_nsec);
}

// Reads the interrupt counters; ENOTTY/EINVAL: the device has none.
int ReadCounters(ModemLines& lines, int fd, LineCounters* out, bool* supported) {
  if (const int error = lines.ReadCounters(fd, out)) {
    if (NoModemLines(error)) {
      *supported = false;
      return 0;
    }
    return error;
  }
  *supported = true;
  return 0;
}

struct Device {
  int fd = -1;
  int abortFd = -1;  // signalled by an abort while transfers of an older generation wait
  std::atomic<bool> txWritten{false};  // set by writers before each write: watch for drain
  // Writes between their start and their end; output purged while one runs is not yet sent.
  std::atomic<int> writesInFlight{0};
  // The transmitter-empty query (TIOCSERGETLSR) works on this device; cleared at its first
  // ENOTTY/EINVAL.
  std::atomic<bool> lsrSupported{true};
  // Line time of one character in nanoseconds (start, data, parity and stop bits at the speed).
  std::atomic<std::uint64_t> charNs{1'041'667};
  int epollFd = -1;  // the event wait's edge-triggered epoll (created at the first wait)
  Signal registeredStop = kNoSignal;

  std::mutex mutex;  // guards everything below
  CommTimeouts timeouts;
  std::uint32_t eventMask = 0;
  // Read without the mutex by starting transfers (a watch thread holding the mutex must never
  // delay a write); changed under the mutex.
  std::atomic<std::uint64_t> generation{0};
  int waiters = 0;     // transfers waiting in AwaitTransfer
  int oldWaiters = 0;  // of those, the ones started before the last abort
  std::atomic<bool> closed{false};
  bool discardNull = false;
  bool isPty = false;
  std::int32_t inputSize = 1024;
  std::uint32_t lastInCount = 0;  // input count when last reported, lowered by reads
  bool rx80Reported = false;
  bool txPending = false;
  bool outputLeftBehind = false;  // a write stopped or timed out with bytes not yet sent
  bool countersSupported = true;
  LineCounters watchCounters;     // last snapshot of the event wait
  LineCounters reportedCounters;  // last snapshot taken by ClearLineErrors
  // Wakes the event wait when a modem line changes; made by the first wait that watches the
  // lines, stopped by Close. The object lives as long as the record, so the event wait may use it
  // after the mutex is released.
  std::unique_ptr<LineWatch> lineWatch;
  // When the event wait looks at the counters once more after a wake-up of the line watch (0:
  // no look due). TIOCMIWAIT counts changes from its own start, so a change that comes after
  // the wait's snapshot of a wake-up but before the watch is back in TIOCMIWAIT wakes nobody;
  // this look finds it.
  std::uint64_t lineRecheckNs = 0;
  // The device's terminal settings before the open, put back when it closes.
  termios2 saved{};
  bool savedValid = false;

  ~Device() {
    lineWatch.reset();  // its thread ends before the descriptor it waits on closes
    if (epollFd >= 0) close(epollFd);
    if (abortFd >= 0) close(abortFd);
    if (fd < 0) return;
    // The settings found at the open go back at once (TCSETS2 is TCSANOW's request): neither
    // the wait-for-output nor the flush variant, since the close that follows drains the output
    // and a flush would discard what the peer has not read yet.
    if (savedValid) (void)ioctl(fd, TCSETS2, &saved);
    (void)ioctl(fd, TIOCNXCL);
    close(fd);  // releases the flock
  }
};

class PosixPlatformImpl final : public Platform {
 public:
  explicit PosixPlatformImpl(ModemLines& lines) : lines_(lines) {}
  int Open(const AnsiString& name, Handle* handle) override;
  int Close(Handle handle) override;
  int SetupQueues(Handle handle, std::int32_t inputSize, std::int32_t outputSize) override;
  int SetLineSettings(Handle handle, const DCB& dcb) override;
  int SetTimeouts(Handle handle, const CommTimeouts& timeouts) override;
  int GetModemStatus(Handle handle, std::uint32_t* status) override;
  int ClearLineErrors(Handle handle, LineStatus* status) override;
  int Purge(Handle handle, std::uint32_t flags) override;
  int SetEventMask(Handle handle, std::uint32_t mask) override;
  int GetEventMask(Handle handle, std::uint32_t* mask) override;
  WaitOutcome WaitEvent(Handle handle, Signal stop, std::uint32_t* events) override;
  int CreateSignal(Signal* signal) override;
  int SetSignal(Signal signal) override;
  int CloseSignal(Signal signal) override;
  int StartWrite(Handle handle, const char* bytes, std::size_t count, Transfer* transfer,
                 std::size_t* doneNow) override;
  int StartRead(Handle handle, char* buffer, std::size_t count, Transfer* transfer,
                std::size_t* doneNow) override;
  int AwaitTransfer(Handle handle, Transfer* transfer, std::size_t* transferred) override;
  int BadHandleError() const override { return EBADF; }

 private:
  std::shared_ptr<Device> Find(Handle handle) {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(handle);
    return it == devices_.end() ? nullptr : it->second;
  }
  int AwaitWrite(Device& d, Transfer* t);
  int AwaitRead(Device& d, Transfer* t, bool mayWait);
  LineWatch* WatchLines(Device& d);

  ModemLines& lines_;
  std::mutex mutex_;
  std::unordered_map<Handle, std::shared_ptr<Device>> devices_;
};

// ---- opening and closing ----

int PosixPlatformImpl::Open(const AnsiString& name, Handle* handle) {
  *handle = kNoHandle;
  if (name.find('\0') != AnsiString::npos) return ENOENT;
  // Not a character device, or a terminal that is no serial line: refused before it is opened.
  if (CheckSerialDevice(name) != TDeviceRefusal::None) return ENOTTY;
  const AnsiString path = DevicePath(name);
  auto d = std::make_shared<Device>();
  d->fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (d->fd < 0) return Errno();
  struct stat st {};
  if (fstat(d->fd, &st) != 0) return Errno();
  if (!S_ISCHR(st.st_mode)) return ENOTTY;
  // Pseudo-terminal slaves (Unix 98 majors 136 to 143).
  d->isPty = major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
  termios t{};
  if (tcgetattr(d->fd, &t) != 0) return Errno();
  if (flock(d->fd, LOCK_EX | LOCK_NB) != 0) return Errno();
  if (ioctl(d->fd, TIOCEXCL) != 0) return Errno();
  d->savedValid = ioctl(d->fd, TCGETS2, &d->saved) == 0;
  d->abortFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (d->abortFd < 0) return Errno();
  bool supported = true;
  ReadCounters(lines_, d->fd, &d->reportedCounters, &supported);
  d->countersSupported = supported;
  d->watchCounters = d->reportedCounters;
  std::lock_guard lock(mutex_);
  devices_[d->fd] = d;
  *handle = d->fd;
  return 0;
}

int PosixPlatformImpl::Close(Handle handle) {
  std::shared_ptr<Device> d;
  {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(handle);
    if (it == devices_.end()) return EBADF;
    d = it->second;
    devices_.erase(it);
  }
  // Transfers still holding the record fail; the descriptor closes with the last holder. The line
  // watch's thread ends now: nothing may wait on a closed port.
  LineWatch* watch;
  {
    std::lock_guard lock(d->mutex);
    d->closed = true;
    ++d->generation;
    d->oldWaiters = d->waiters;
    if (d->waiters > 0) {
      const std::uint64_t one = 1;
      (void)!write(d->abortFd, &one, sizeof one);
    }
    watch = d->lineWatch.get();
  }
  if (watch != nullptr) watch->Stop();
  return 0;
}

// ---- settings ----

int PosixPlatformImpl::SetupQueues(Handle handle, std::int32_t inputSize, std::int32_t outputSize) {
  auto d = Find(handle);
  if (!d) return EBADF;
  if (inputSize < 0 || outputSize < 0) return EINVAL;
  std::lock_guard lock(d->mutex);
  d->inputSize = inputSize;
  return 0;
}

speed_t StandardSpeed(std::uint32_t baud) {
  switch (baud) {
    case 50:
      return B50;
    case 75:
      return B75;
    case 110:
      return B110;
    case 134:
      return B134;
    case 150:
      return B150;
    case 200:
      return B200;
    case 300:
      return B300;
    case 600:
      return B600;
    case 1200:
      return B1200;
    case 1800:
      return B1800;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    case 460800:
      return B460800;
    case 500000:
      return B500000;
    case 576000:
      return B576000;
    case 921600:
      return B921600;
    case 1000000:
      return B1000000;
    case 1152000:
      return B1152000;
    case 1500000:
      return B1500000;
    case 2000000:
      return B2000000;
    case 2500000:
      return B2500000;
    case 3000000:
      return B3000000;
    case 3500000:
      return B3500000;
    case 4000000:
      return B4000000;
    default:
      return B0;
  }
}

// Sets or clears one modem-control line; a device without modem lines ignores it.
int SetModemLine(int fd, int line, bool on) {
  if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return 0;
  const int error = Errno();
  return NoModemLines(error) ? 0 : error;
}

// Refuses the records Windows' SetCommState refuses, so that both backends take the same ones:
// sizes outside 5..8, stop-bit codes that do not fit the data bits (one and a half only with
// five, two not with five), codes out of range, a speed of 0 or above 2^31-1, and equal Xon/Xoff
// characters when Xon/Xoff is used.
bool ValidLineRecord(const DCB& dcb) {
  if (dcb.ByteSize < 5 || dcb.ByteSize > 8) return false;
  if (dcb.StopBits > 2 || dcb.Parity > 4 || dcb.fDtrControl > 2 || dcb.fRtsControl > 3) {
    return false;
  }
  if (dcb.StopBits == 1 && dcb.ByteSize != 5) return false;
  if (dcb.StopBits == 2 && dcb.ByteSize == 5) return false;
  if (dcb.BaudRate == 0 || dcb.BaudRate > 0x7FFFFFFFu) return false;
  if ((dcb.fOutX || dcb.fInX) && dcb.XonChar == dcb.XoffChar) return false;
  return true;
}

int PosixPlatformImpl::SetLineSettings(Handle handle, const DCB& dcb) {
  auto d = Find(handle);
  if (!d) return EBADF;
  if (!ValidLineRecord(dcb)) return EINVAL;
  termios t{};
  if (tcgetattr(d->fd, &t) != 0) return Errno();
  t.c_iflag = 0;
  if (dcb.fParity) t.c_iflag |= INPCK;
  if (dcb.fOutX) t.c_iflag |= IXON;
  if (dcb.fInX) t.c_iflag |= IXOFF;
  t.c_oflag = 0;
  t.c_lflag = 0;
  tcflag_t cflag = (t.c_cflag & (HUPCL | CBAUD | (CBAUD << kIbShift))) | CREAD | CLOCAL;
  static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  cflag |= kSizes[dcb.ByteSize - 5];
  if (dcb.StopBits != 0) cflag |= CSTOPB;
  switch (dcb.Parity) {
    case 1:
      cflag |= PARENB | PARODD;
      break;
    case 2:
      cflag |= PARENB;
      break;
    case 3:
      cflag |= PARENB | PARODD | CMSPAR;
      break;
    case 4:
      cflag |= PARENB | CMSPAR;
      break;
    default:
      break;
  }
  if (dcb.fOutxCtsFlow || dcb.fRtsControl == 2) cflag |= CRTSCTS;
  t.c_cflag = cflag;
  t.c_line = 0;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
  t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);

  // One kernel call for everything: termios2 carries a standard speed code set by cfsetspeed,
  // or BOTHER with the speed itself.
  const speed_t standard = StandardSpeed(dcb.BaudRate);
  if (standard != B0 && cfsetspeed(&t, standard) != 0) return Errno();
  termios2 t2{};
  t2.c_iflag = t.c_iflag;
  t2.c_oflag = t.c_oflag;
  t2.c_lflag = t.c_lflag;
  t2.c_line = 0;
  std::memcpy(t2.c_cc, t.c_cc, sizeof t2.c_cc);
  if (standard != B0) {
    t2.c_cflag = t.c_cflag;
    t2.c_ispeed = dcb.BaudRate;
    t2.c_ospeed = dcb.BaudRate;
  } else {
    t2.c_cflag = (t.c_cflag & ~(CBAUD | (CBAUD << kIbShift))) | BOTHER | (BOTHER << kIbShift);
    t2.c_ispeed = dcb.BaudRate;
    t2.c_ospeed = dcb.BaudRate;
  }
  if (ioctl(d->fd, TCSETS2, &t2) != 0) return Errno();
  // A driver that silently keeps another character size or parity refused them. A
  // pseudo-terminal has no wire: it always reports eight bits without parity, and that is no
  // refusal.
  if (!d->isPty) {
    termios2 back{};
    if (ioctl(d->fd, TCGETS2, &back) != 0) return Errno();
    const tcflag_t checked = CSIZE | PARENB;
    if ((back.c_cflag & checked) != (t2.c_cflag & checked)) return EINVAL;
  }

  // DTR: disabled is low, enabled and handshake are high (the driver has no DTR handshake).
  if (int e = SetModemLine(d->fd, TIOCM_DTR, dcb.fDtrControl != 0)) return e;
  // RTS: disabled is low; enabled and toggle are high; handshake belongs to CRTSCTS.
  if (dcb.fRtsControl != 2) {
    if (int e = SetModemLine(d->fd, TIOCM_RTS, dcb.fRtsControl != 0)) return e;
  }
  const std::uint64_t bits =
      1u + dcb.ByteSize + (dcb.Parity != 0 ? 1u : 0u) + (dcb.StopBits == 0 ? 1u : 2u);
  if (dcb.BaudRate > 0) d->charNs = bits * 1'000'000'000ull / dcb.BaudRate;
  std::lock_guard lock(d->mutex);
  d->discardNull = dcb.fNull;
  return 0;
}

int PosixPlatformImpl::SetTimeouts(Handle handle, const CommTimeouts& timeouts) {
  auto d = Find(handle);
  if (!d) return EBADF;
  std::lock_guard lock(d->mutex);
  d->timeouts = timeouts;
  return 0;
}

// ---- status ----

int PosixPlatformImpl::GetModemStatus(Handle handle, std::uint32_t* status) {
  *status = 0;
  auto d = Find(handle);
  if (!d) return EBADF;
  int lines = 0;
  if (const int error = lines_.GetLines(d->fd, &lines)) return NoModemLines(error) ? 0 : error;
  if (lines & TIOCM_CTS) *status |= MS_CTS_ON;
  if (lines & TIOCM_DSR) *status |= MS_DSR_ON;
  if (lines & TIOCM_RNG) *status |= MS_RING_ON;
  if (lines & TIOCM_CAR) *status |= MS_RLSD_ON;
  return 0;
}

int PosixPlatformImpl::ClearLineErrors(Handle handle, LineStatus* status) {
  *status = LineStatus{};
  auto d = Find(handle);
  if (!d) return EBADF;
  int in = 0;
  if (ioctl(d->fd, FIONREAD, &in) != 0) return Errno();
  int out = 0;
  if (ioctl(d->fd, TIOCOUTQ, &out) != 0) out = 0;
  status->InQueue = static_cast<std::uint32_t>(std::max(in, 0));
  status->OutQueue = static_cast<std::uint32_t>(std::max(out, 0));
  std::lock_guard lock(d->mutex);
  if (!d->countersSupported) return 0;
  LineCounters now;
  bool supported = true;
  if (int e = ReadCounters(lines_, d->fd, &now, &supported)) return e;
  if (!supported) {
    d->countersSupported = false;
    return 0;
  }
  const LineCounters& was = d->reportedCounters;
  if (now.frame != was.frame) status->Errors |= CE_FRAME;
  if (now.parity != was.parity) status->Errors |= CE_RXPARITY;
  if (now.overrun != was.overrun) status->Errors |= CE_OVERRUN;
  if (now.bufOverrun != was.bufOverrun) status->Errors |= CE_RXOVER;
  if (now.brk != was.brk) status->Errors |= CE_BREAK;
  d->reportedCounters = now;
  return 0;
}

int PosixPlatformImpl::Purge(Handle handle, std::uint32_t flags) {
  auto d = Find(handle);
  if (!d) return EBADF;
  if (flags & (PURGE_TXABORT | PURGE_RXABORT)) {
    std::lock_guard lock(d->mutex);
    ++d->generation;
    d->oldWaiters = d->waiters;
    if (d->waiters > 0) {
      const std::uint64_t one = 1;
      if (write(d->abortFd, &one, sizeof one) < 0) return Errno();
    }
  }
  bool tx = false;
  if (flags & PURGE_TXCLEAR) {
    std::lock_guard lock(d->mutex);
    tx = d->outputLeftBehind || d->writesInFlight.load() > 0;
    d->outputLeftBehind = false;
  }
  const bool rx = (flags & PURGE_RXCLEAR) != 0;
  if (tx || rx) {
    if (tcflush(d->fd, tx && rx ? TCIOFLUSH : (tx ? TCOFLUSH : TCIFLUSH)) != 0) return Errno();
    std::lock_guard lock(d->mutex);
    if (rx) {
      d->lastInCount = 0;
      d->rx80Reported = false;
    }
  }
  return 0;
}

// ---- events ----

int PosixPlatformImpl::SetEventMask(Handle handle, std::uint32_t mask) {
  auto d = Find(handle);
  if (!d) return EBADF;
  int in = 0;
  if (ioctl(d->fd, FIONREAD, &in) != 0) in = 0;
  std::lock_guard lock(d->mutex);
  d->eventMask = mask;
  // Bytes already queued are not new: the next received-character event needs more.
  d->lastInCount = static_cast<std::uint32_t>(std::max(in, 0));
  return 0;
}

int PosixPlatformImpl::GetEventMask(Handle handle, std::uint32_t* mask) {
  *mask = 0;
  auto d = Find(handle);
  if (!d) return EBADF;
  std::lock_guard lock(d->mutex);
  *mask = d->eventMask;
  return 0;
}

// The line watch of a device whose lines the event wait watches: made and started by the first
// call, its eventfd added to the wait's epoll. A watch that cannot start, or whose eventfd the
// epoll refuses, is stopped and counts as failed: the wait looks on a timer. Called with d.mutex
// held; nullptr once the device is closed.
LineWatch* PosixPlatformImpl::WatchLines(Device& d) {
  if (d.lineWatch || d.closed) return d.lineWatch.get();
  d.lineWatch = std::make_unique<LineWatch>(lines_, d.fd);
  if (d.lineWatch->Start() == 0) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = d.lineWatch->WakeFd();
    if (epoll_ctl(d.epollFd, EPOLL_CTL_ADD, ev.data.fd, &ev) != 0) d.lineWatch->Stop();
  }
  return d.lineWatch.get();
}

WaitOutcome PosixPlatformImpl::WaitEvent(Handle handle, Signal stop, std::uint32_t* events) {
  *events = 0;
  auto d = Find(handle);
  if (!d) return WaitOutcome::Failed;
  if (d->epollFd < 0) {
    d->epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (d->epollFd < 0) return WaitOutcome::Failed;
    epoll_event ev{};
    // Edge-triggered both ways: a wake-up when bytes arrive, and one when the output queue has
    // room again (the peer or the line took bytes); queued input alone wakes nobody.
    ev.events = EPOLLIN | EPOLLOUT | EPOLLET;
    ev.data.fd = d->fd;
    if (epoll_ctl(d->epollFd, EPOLL_CTL_ADD, d->fd, &ev) != 0) return WaitOutcome::Failed;
  }
  if (d->registeredStop != stop) {
    if (d->registeredStop != kNoSignal) {
      epoll_ctl(d->epollFd, EPOLL_CTL_DEL, d->registeredStop, nullptr);
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = stop;
    if (epoll_ctl(d->epollFd, EPOLL_CTL_ADD, stop, &ev) != 0) return WaitOutcome::Failed;
    d->registeredStop = stop;
  }

  for (;;) {
    int timeoutMs = -1;
    std::uint32_t mask;
    LineWatch* watch;
    {
      std::lock_guard lock(d->mutex);
      mask = d->eventMask;
      if (d->txPending) timeoutMs = 2;
      // Line changes wake the wait through the line watch; line errors come with received bytes
      // (the driver queues a character with each), so the counters are read at every wake-up.
      // Only where the driver cannot wait for a line change are they looked at on a timer.
      const std::uint32_t modemBits = EV_CTS | EV_DSR | EV_RLSD | EV_RING | EV_ERR | EV_BREAK;
      if (d->countersSupported && (mask & modemBits)) {
        const LineWatch* lines = WatchLines(*d);
        int lookMs = -1;
        if (lines == nullptr || lines->Failed()) {
          lookMs = kModemPollMs;
        } else if (d->lineRecheckNs != 0) {
          const std::uint64_t now = NowNs();
          const std::uint64_t left = d->lineRecheckNs > now ? d->lineRecheckNs - now : 0;
          lookMs = static_cast<int>((left + 999'999) / 1'000'000);
        }
        if (lookMs >= 0) timeoutMs = timeoutMs < 0 ? lookMs : std::min(timeoutMs, lookMs);
      }
      watch = d->lineWatch.get();
    }
    epoll_event ready[4];
    const int n = epoll_wait(d->epollFd, ready, 4, timeoutMs);
    if (n < 0) {
      if (Errno() == EINTR) continue;
      return WaitOutcome::Failed;
    }
    bool hangup = false;
    bool arrived = n == 0;  // a timed check looks at everything
    bool linesWoke = false;
    for (int i = 0; i < n; ++i) {
      if (ready[i].data.fd == stop) return WaitOutcome::Stopped;
      if (watch != nullptr && ready[i].data.fd == watch->WakeFd()) {
        watch->TakeWake();
        linesWoke = true;
      }
      if (ready[i].data.fd != d->fd) continue;
      if (ready[i].events & (EPOLLHUP | EPOLLERR)) hangup = true;
      if (ready[i].events & EPOLLIN) arrived = true;
    }
    if (hangup) return WaitOutcome::Failed;

    std::uint32_t found = 0;
    int in = 0;
    if (arrived && ioctl(d->fd, FIONREAD, &in) != 0) return WaitOutcome::Failed;
    const bool written = d->txWritten.exchange(false);
    bool watchOutput;
    {
      std::lock_guard lock(d->mutex);
      if (written) d->txPending = true;
      watchOutput = d->txPending;
    }
    int outQueue = 0;
    if (watchOutput && ioctl(d->fd, TIOCOUTQ, &outQueue) != 0) outQueue = 0;
    std::lock_guard lock(d->mutex);
    if (arrived) {
      const auto inCount = static_cast<std::uint32_t>(std::max(in, 0));
      if (inCount > d->lastInCount) found |= EV_RXCHAR;
      const std::uint64_t full = d->inputSize > 0 ? static_cast<std::uint64_t>(d->inputSize) : 0;
      if (full > 0 && static_cast<std::uint64_t>(inCount) * 10 >= full * 8) {
        if (!d->rx80Reported) found |= EV_RX80FULL;
        d->rx80Reported = true;
      } else {
        d->rx80Reported = false;
      }
      d->lastInCount = inCount;
    }
    if (d->txPending && outQueue == 0) {
      found |= EV_TXEMPTY;
      d->txPending = false;
    }
    // This wake-up's snapshot is the look that was due; a wake-up of the line watch asks for one
    // more.
    if (d->lineRecheckNs != 0 && NowNs() >= d->lineRecheckNs) d->lineRecheckNs = 0;
    if (linesWoke) d->lineRecheckNs = NowNs() + kModemPollMs * 1'000'000ull;
    if (d->countersSupported) {
      LineCounters now;
      bool supported = true;
      if (ReadCounters(lines_, d->fd, &now, &supported) == 0 && supported) {
        const LineCounters& was = d->watchCounters;
        if (now.cts != was.cts) found |= EV_CTS;
        if (now.dsr != was.dsr) found |= EV_DSR;
        if (now.dcd != was.dcd) found |= EV_RLSD;
        if (now.rng != was.rng) found |= EV_RING;
        if (now.brk != was.brk) found |= EV_BREAK;
        if (now.frame != was.frame || now.overrun != was.overrun || now.parity != was.parity ||
            now.bufOverrun != was.bufOverrun) {
          found |= EV_ERR;
        }
        d->watchCounters = now;
      } else {
        d->countersSupported = supported;
      }
    }
    found &= d->eventMask;
    if (found != 0) {
      *events = found;
      return WaitOutcome::Events;
    }
  }
}

int PosixPlatformImpl::CreateSignal(Signal* signal) {
  *signal = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (*signal < 0) {
    *signal = kNoSignal;
    return Errno();
  }
  return 0;
}

int PosixPlatformImpl::SetSignal(Signal signal) {
  const std::uint64_t one = 1;
  return write(signal, &one, sizeof one) == sizeof one ? 0 : Errno();
}

int PosixPlatformImpl::CloseSignal(Signal signal) { return close(signal) == 0 ? 0 : Errno(); }

// ---- transfers ----

// Registers a waiting transfer; on leaving, an abort that counted it is taken off the eventfd.
class WaiterScope {
 public:
  WaiterScope(Device& d, std::uint64_t generation) : d_(d), generation_(generation) {
    std::lock_guard lock(d_.mutex);
    ++d_.waiters;
  }
  ~WaiterScope() {
    std::lock_guard lock(d_.mutex);
    --d_.waiters;
    if (generation_ != d_.generation && d_.oldWaiters > 0 && --d_.oldWaiters == 0) {
      std::uint64_t count = 0;
      if (read(d_.abortFd, &count, sizeof count) < 0) count = 0;
    }
  }
  WaiterScope(const WaiterScope&) = delete;
  WaiterScope& operator=(const WaiterScope&) = delete;

  // True when an abort happened since the transfer started.
  bool Aborted() const { return generation_ != d_.generation.load(); }

 private:
  Device& d_;
  std::uint64_t generation_;
};

// Marks output for the event wait's transmit-empty check; set before each write, so the wake-up
// that the drain of these bytes causes finds it.
void NoteWrite(Device& d) {
  if (!d.txWritten.load(std::memory_order_relaxed)) d.txWritten.store(true);
}

// Bytes the device has taken but not yet sent: the output queue, plus one for a character still
// in the transmitter's shift register where the driver reports that. A device without an output
// queue query has nothing queued.
std::size_t OutputQueued(Device& d) {
  int queued = 0;
  if (ioctl(d.fd, TIOCOUTQ, &queued) != 0 || queued < 0) queued = 0;
  if (queued == 0 && d.lsrSupported.load(std::memory_order_relaxed)) {
    unsigned int lsr = 0;
    if (ioctl(d.fd, TIOCSERGETLSR, &lsr) != 0) {
      if (NoModemLines(Errno())) d.lsrSupported.store(false, std::memory_order_relaxed);
    } else if ((lsr & TIOCSER_TEMT) == 0) {
      queued = 1;
    }
  }
  return static_cast<std::size_t>(queued);
}

// Counts a write in flight from its start to its end (the purge of output looks at it). A write
// that stays pending after its start keeps its count until AwaitWrite adopts and ends it.
class WriteInFlight {
 public:
  explicit WriteInFlight(Device& d, bool adopt = false) : d_(d) {
    if (!adopt) d_.writesInFlight.fetch_add(1);
  }
  ~WriteInFlight() {
    if (!kept_) d_.writesInFlight.fetch_sub(1);
  }
  void Keep() { kept_ = true; }
  WriteInFlight(const WriteInFlight&) = delete;
  WriteInFlight& operator=(const WriteInFlight&) = delete;

 private:
  Device& d_;
  bool kept_ = false;
};

void NoteLeftBehind(Device& d) {
  std::lock_guard lock(d.mutex);
  d.outputLeftBehind = true;
}

int PosixPlatformImpl::StartWrite(Handle handle, const char* bytes, std::size_t count,
                                  Transfer* transfer, std::size_t* doneNow) {
  *doneNow = 0;
  auto d = Find(handle);
  if (!d) return EBADF;
  *transfer = Transfer{};
  transfer->Write = true;
  transfer->Source = bytes;
  transfer->Count = count;
  transfer->StartedNs = NowNs();
  if (d->closed) return EBADF;
  transfer->Generation = d->generation;
  if (count == 0) return 0;
  WriteInFlight inFlight(*d);
  NoteWrite(*d);
  const ssize_t n = write(d->fd, bytes, count);
  if (n < 0) {
    const int error = Errno();
    if (error != EAGAIN && error != EINTR) return error;
  } else {
    transfer->Done = static_cast<std::size_t>(n);
  }
  // Complete at once only when every byte has also left the port.
  if (transfer->Done == count && OutputQueued(*d) == 0) {
    *doneNow = count;
    return 0;
  }
  inFlight.Keep();
  transfer->Pending = true;
  transfer->Device = d;
  return 0;
}

// Waits until the written bytes have left the port: sleeps about the line time of what is
// queued, on the abort eventfd, and looks again. At the deadline the bytes still queued are taken
// off the count (they have not been sent) and the write ends without error.
int AwaitDrain(Device& d, Transfer* t, bool unlimited, std::uint64_t deadline,
               const WaiterScope& waiter) {
  for (;;) {
    if (waiter.Aborted()) return ECANCELED;
    const std::size_t queued = OutputQueued(d);
    if (queued == 0) return 0;
    const std::uint64_t now = NowNs();
    if (!unlimited && now >= deadline) {
      t->Done -= std::min(queued, t->Done);
      NoteLeftBehind(d);
      return 0;
    }
    std::uint64_t step =
        std::clamp<std::uint64_t>(queued * d.charNs.load(), kDrainStepMinNs, kDrainStepMaxNs);
    if (!unlimited) step = std::min(step, deadline - now);
    const timespec timeout{static_cast<time_t>(step / 1000000000ull),
                           static_cast<long>(step % 1000000000ull)};
    pollfd abort{d.abortFd, POLLIN, 0};
    const int n = ppoll(&abort, 1, &timeout, nullptr);
    if (n < 0 && Errno() != EINTR) return Errno();
    if (n > 0 && !waiter.Aborted()) sched_yield();  // an abort of older transfers
  }
}

// Writes the rest of the bytes as the device takes them; returns with t->Done < t->Count at the
// deadline.
int AwaitBytesTaken(Device& d, Transfer* t, bool unlimited, std::uint64_t deadline,
                    const WaiterScope& waiter) {
  while (t->Done < t->Count) {
    if (waiter.Aborted()) return ECANCELED;
    timespec timeout{};
    timespec* timeoutPtr = nullptr;
    if (!unlimited) {
      const std::uint64_t now = NowNs();
      if (now >= deadline) return 0;
      const std::uint64_t left = deadline - now;
      timeout.tv_sec = static_cast<time_t>(left / 1000000000ull);
      timeout.tv_nsec = static_cast<long>(left % 1000000000ull);
      timeoutPtr = &timeout;
    }
    pollfd fds[2] = {{d.fd, POLLOUT, 0}, {d.abortFd, POLLIN, 0}};
    const int n = ppoll(fds, 2, timeoutPtr, nullptr);
    if (n < 0) {
      if (Errno() == EINTR) continue;
      return Errno();
    }
    if (n == 0) continue;  // the deadline check above ends it
    if (fds[1].revents & POLLIN) {
      if (waiter.Aborted()) return ECANCELED;
      sched_yield();  // an abort of older transfers, not yet taken back by them
      continue;
    }
    if (fds[0].revents & (POLLOUT | POLLHUP | POLLERR)) {
      NoteWrite(d);
      const ssize_t w = write(d.fd, t->Source + t->Done, t->Count - t->Done);
      if (w < 0) {
        const int error = Errno();
        if (error == EAGAIN || error == EINTR) continue;
        return error;
      }
      t->Done += static_cast<std::size_t>(w);
    }
  }
  return 0;
}

int PosixPlatformImpl::AwaitWrite(Device& d, Transfer* t) {
  std::uint64_t budgetMs;
  {
    std::lock_guard lock(d.mutex);
    budgetMs = static_cast<std::uint64_t>(d.timeouts.WriteTotalTimeoutMultiplier) * t->Count +
               d.timeouts.WriteTotalTimeoutConstant;
  }
  const bool unlimited = budgetMs == 0;
  const std::uint64_t deadline = t->StartedNs + budgetMs * 1000000ull;
  const WriteInFlight inFlight(d, true);
  WaiterScope waiter(d, t->Generation);
  const int error = AwaitBytesTaken(d, t, unlimited, deadline, waiter);
  if (error != 0) {
    NoteLeftBehind(d);
    return error;
  }
  if (t->Done < t->Count) {  // the deadline came first
    t->Done -= std::min(OutputQueued(d), t->Done);
    NoteLeftBehind(d);
    return 0;
  }
  return AwaitDrain(d, t, unlimited, deadline, waiter);
}

int PosixPlatformImpl::StartRead(Handle handle, char* buffer, std::size_t count, Transfer* transfer,
                                 std::size_t* doneNow) {
  *doneNow = 0;
  auto d = Find(handle);
  if (!d) return EBADF;
  *transfer = Transfer{};
  transfer->Write = false;
  transfer->Target = buffer;
  transfer->Count = count;
  transfer->StartedNs = NowNs();
  transfer->Device = d;
  CommTimeouts timeouts;
  {
    std::lock_guard lock(d->mutex);
    if (d->closed) return EBADF;
    transfer->Generation = d->generation;
    timeouts = d->timeouts;
  }
  transfer->Pending = true;
  // Read what is there; the timeouts decide whether to wait for more.
  if (int e = AwaitRead(*d, transfer, false)) return e;
  const bool immediate = timeouts.ReadIntervalTimeout == kMaxTimeout &&
                         timeouts.ReadTotalTimeoutMultiplier == 0 &&
                         timeouts.ReadTotalTimeoutConstant == 0;
  if (immediate || transfer->Done == count) {
    transfer->Pending = false;
    *doneNow = transfer->Done;
  }
  return 0;
}

// Reads into the transfer by the read timeouts: StartRead takes what is there without waiting,
// AwaitTransfer finishes the transfer.
int PosixPlatformImpl::AwaitRead(Device& d, Transfer* t, bool mayWait) {
  CommTimeouts to;
  bool discardNull;
  {
    std::lock_guard lock(d.mutex);
    to = d.timeouts;
    discardNull = d.discardNull;
  }
  const bool immediate = to.ReadIntervalTimeout == kMaxTimeout &&
                         to.ReadTotalTimeoutMultiplier == 0 && to.ReadTotalTimeoutConstant == 0;
  // Interval "forever" with multiplier "forever": return as soon as anything is there, or at the
  // constant when nothing comes.
  const bool firstByte =
      to.ReadIntervalTimeout == kMaxTimeout && to.ReadTotalTimeoutMultiplier == kMaxTimeout &&
      to.ReadTotalTimeoutConstant != 0 && to.ReadTotalTimeoutConstant != kMaxTimeout;
  std::uint64_t totalMs = 0;
  if (firstByte) {
    totalMs = to.ReadTotalTimeoutConstant;
  } else if (!immediate) {
    totalMs = static_cast<std::uint64_t>(to.ReadTotalTimeoutMultiplier) * t->Count +
              to.ReadTotalTimeoutConstant;
  }
  const std::uint64_t deadline = t->StartedNs + totalMs * 1000000ull;
  const bool interval = !immediate && !firstByte && to.ReadIntervalTimeout != 0 &&
                        to.ReadIntervalTimeout != kMaxTimeout;
  std::uint64_t lastByteNs = 0;
  WaiterScope waiter(d, t->Generation);
  for (;;) {
    if (waiter.Aborted()) return ECANCELED;
    if (t->Done < t->Count) {
      const ssize_t r = read(d.fd, t->Target + t->Done, t->Count - t->Done);
      if (r < 0) {
        const int error = Errno();
        if (error != EAGAIN && error != EINTR) return error;
      } else if (r > 0) {
        std::size_t got = static_cast<std::size_t>(r);
        if (discardNull) {
          char* begin = t->Target + t->Done;
          got = static_cast<std::size_t>(std::remove(begin, begin + got, '\0') - begin);
        }
        t->Done += got;
        lastByteNs = NowNs();
        std::lock_guard lock(d.mutex);
        const auto taken = static_cast<std::uint32_t>(r);
        d.lastInCount = d.lastInCount > taken ? d.lastInCount - taken : 0;
        continue;
      }
    }
    if (t->Done == t->Count || immediate) return 0;
    if (firstByte && t->Done > 0) return 0;
    if (!mayWait) return 0;
    std::uint64_t until = totalMs != 0 ? deadline : 0;
    if (interval && t->Done > 0) {
      const std::uint64_t intervalEnd = lastByteNs + to.ReadIntervalTimeout * 1000000ull;
      until = until == 0 ? intervalEnd : std::min(until, intervalEnd);
    }
    timespec timeout{};
    timespec* timeoutPtr = nullptr;
    if (until != 0) {
      const std::uint64_t now = NowNs();
      if (now >= until) return 0;
      timeout.tv_sec = static_cast<time_t>((until - now) / 1000000000ull);
      timeout.tv_nsec = static_cast<long>((until - now) % 1000000000ull);
      timeoutPtr = &timeout;
    }
    pollfd fds[2] = {{d.fd, POLLIN, 0}, {d.abortFd, POLLIN, 0}};
    const int n = ppoll(fds, 2, timeoutPtr, nullptr);
    if (n < 0 && Errno() != EINTR) return Errno();
    if (n > 0 && (fds[1].revents & POLLIN) && !waiter.Aborted()) sched_yield();
    if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR)) && !(fds[0].revents & POLLIN)) return EIO;
  }
}

int PosixPlatformImpl::AwaitTransfer(Handle, Transfer* transfer, std::size_t* transferred) {
  *transferred = transfer->Done;
  if (!transfer->Pending) return 0;
  auto d = std::static_pointer_cast<Device>(transfer->Device);
  const int error = transfer->Write ? AwaitWrite(*d, transfer) : AwaitRead(*d, transfer, true);
  transfer->Pending = false;
  transfer->Device.reset();
  *transferred = transfer->Done;
  return error;
}

}  // namespace

Platform& PosixPlatform() {
  static PosixPlatformImpl platform(SystemModemLines());
  return platform;
}

std::unique_ptr<Platform> MakePosixPlatform(ModemLines& lines) {
  return std::make_unique<PosixPlatformImpl>(lines);
}

}  // namespace serial
