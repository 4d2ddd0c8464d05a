// The Win32 backend of the serial platform seam: the communications functions of Windows.
//
// How it works: Open() opens "\\.\NAME" with CreateFileW for exclusive overlapped read/write (a
// second opener fails with ERROR_ACCESS_DENIED, the system's own refusal, which a named mutex per
// port repeats where the system does not: Wine) and asks GetCommState at once, so that a name that
// is not a serial device ("NUL", a file) is refused at open with the system's error. The line
// record goes to the device as it stands through GetCommState/SetCommState (a speed the device does
// not keep is refused); queue sizes, timeouts, purges, line errors, the event mask and the modem
// status are SetupComm, SetCommTimeouts, PurgeComm, ClearCommError, SetCommMask/GetCommMask and
// GetCommModemStatus. A device without modem lines (under Wine a pseudo-terminal behind a COM port)
// answers GetCommModemStatus with ERROR_NOT_SUPPORTED: that is "all lines off", as the posix
// backend treats a pseudo-terminal. Transfers are overlapped WriteFile/ReadFile, each with its own
// OVERLAPPED and event, held in the Transfer record until it ends; the device's timeouts end them
// (a write at its deadline completes with the count so far). A completed write then waits, within
// the same deadline, until ClearCommError reports an empty output queue (the bytes have left the
// port). Purging with the abort flags cancels the transfers of that direction started before
// (CancelIoEx on each one's OVERLAPPED), which then fail with ERROR_OPERATION_ABORTED.
//
// The event wait is WaitCommEvent on an OVERLAPPED of its own, waited together with the stop event;
// a stop cancels it. A device without modem lines may be unable to wait at all: Wine's wait reads
// the modem status whatever the mask asks for, so on a pseudo-terminal WaitCommEvent fails at once
// with ERROR_NOT_SUPPORTED when the mask holds a modem-line event, and otherwise goes pending and
// ends a moment later with ERROR_OPERATION_ABORTED, every time. When a wait fails and the device
// answers GetCommModemStatus with ERROR_NOT_SUPPORTED, the device's events are looked for by the
// backend itself from then on (PollEvents): ClearCommError every millisecond for a while after a
// write or an event, less often while nothing happens (kPollMinMs, kPollBriskMs, kPollMaxMs); a
// write that starts wakes the wait to look again at once.
// Received-character events fire when the input count grows past the count last reported, which
// reads through this backend and input purges lower (as the posix backend does), so input nobody
// reads is reported once; 80%-full when the input reaches 80% of the queue size given;
// transmit-empty once after a write when the output queue is empty; error and break events from
// the line errors ClearCommError reports. Every look at ClearCommError other than ClearLineErrors
// (the polled wait, the writes' output-queue looks, SetEventMask) holds the line errors it took for
// the next ClearLineErrors, so that its caller still gets them. What degrades: the modem-line
// events (CTS, DSR, RLSD, ring) never fire on such a device, which has no modem lines to change
// (GetModemStatus reports them all off), and the event-character event (EV_RXFLAG) never fires,
// since finding it would mean reading the input. A device whose wait fails for another reason, or
// whose ClearCommError fails while polled (it has gone away), ends the wait with
// WaitOutcome::Failed.
//
// Handles and signals are Win32 handles held in the seam's int (HandleToLong/LongToHandle: 64-bit
// Windows keeps handle values in 32 bits). Every error number is GetLastError(), read in one place,
// LastError(). The seam's constants first: <windows.h> defines the same names (CE_*, EV_*, PURGE_*,
// MS_*) as macros of the same values.
#include "serial/platform.h"
// clang-format off
#include <windows.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>

#include "support/wintext.h"

namespace serial {
namespace {

int LastError() { return static_cast<int>(GetLastError()); }

// Bounds of one sleep of the drain wait: never a spin, and a stalled line costs a few wake-ups a
// second.
constexpr DWORD kDrainStepMinMs = 1;
constexpr DWORD kDrainStepMaxMs = 50;

std::uint64_t NowMs() { return GetTickCount64(); }

// The pause between two looks of the polled event wait: kPollMinMs for kPollBriskMs after a write
// started or an event was found (a display's answer is seen within a millisecond or two), then
// doubling up to kPollMaxMs while nothing happens (an idle port costs some fifty looks a second).
constexpr DWORD kPollMinMs = 1;
constexpr DWORD kPollMaxMs = 20;
constexpr std::uint64_t kPollBriskMs = 100;

struct TransferState;

struct Device {
  HANDLE handle = INVALID_HANDLE_VALUE;
  HANDLE portLock = nullptr;  // the port's named mutex (see Open)
  std::mutex mutex;           // guards everything below
  CommTimeouts timeouts;
  std::uint64_t charMs1000 = 1042;  // line time of one character in microseconds
  std::set<TransferState*> inFlight;
  bool closed = false;
  // The events as the backend finds them itself (PollEvents). Kept up to date on every device,
  // so that the wait can start polling at any time.
  bool pollEvents = false;        // WaitCommEvent fails on this device: poll instead
  std::uint32_t eventMask = 0;    // as last set
  std::uint32_t lastInCount = 0;  // input count when last reported, lowered by reads and purges
  std::uint32_t inputSize = 1024;
  bool rx80Reported = false;
  bool txPending = false;            // a write started since transmit-empty was last reported
  std::uint64_t lastActivityMs = 0;  // a write started or an event was found (NowMs)
  std::uint32_t heldErrors = 0;      // line errors a look took, for the next ClearLineErrors
  HANDLE wake = nullptr;             // auto-reset, set by a write that starts: look again at once

  Device() : wake(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~Device() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    if (portLock != nullptr) CloseHandle(portLock);
    if (wake != nullptr) CloseHandle(wake);
  }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Bytes taken from the input: the next received-character event needs new ones. Called with
  // mutex held.
  void TookInput(std::size_t count) {
    lastInCount = lastInCount > count ? lastInCount - static_cast<std::uint32_t>(count) : 0;
  }
};

// One overlapped transfer: its OVERLAPPED with a manual-reset event, and the device it runs on.
struct TransferState {
  std::shared_ptr<Device> device;
  OVERLAPPED overlapped{};
  bool write = true;
  bool aborted = false;  // under device->mutex

  explicit TransferState(std::shared_ptr<Device> d) : device(std::move(d)) {
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~TransferState() {
    {
      std::lock_guard lock(device->mutex);
      device->inFlight.erase(this);
    }
    if (overlapped.hEvent != nullptr) CloseHandle(overlapped.hEvent);
  }
  TransferState(const TransferState&) = delete;
  TransferState& operator=(const TransferState&) = delete;
};

HANDLE ToHandle(int value) { return LongToHandle(value); }

class Win32PlatformImpl final : public Platform {
 public:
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
  int BadHandleError() const override { return ERROR_INVALID_HANDLE; }

 private:
  std::shared_ptr<Device> Find(Handle handle) {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(handle);
    return it == devices_.end() ? nullptr : it->second;
  }
  int Start(Handle handle, bool write, char* buffer, std::size_t count, Transfer* transfer,
            std::size_t* doneNow);

  std::mutex mutex_;
  std::unordered_map<Handle, std::shared_ptr<Device>> devices_;
};

// ---- opening and closing ----

int Win32PlatformImpl::Open(const AnsiString& name, Handle* handle) {
  *handle = kNoHandle;
  if (name.empty() || name.find('\0') != AnsiString::npos) return ERROR_FILE_NOT_FOUND;
  // "COM5" names the device \\.\COM5 (also from COM10 on); a name given with the prefix stays.
  const AnsiString path = name.rfind("\\\\", 0) == 0 ? name : "\\\\.\\" + name;
  auto d = std::make_shared<Device>();
  if (d->wake == nullptr) return LastError();
  d->handle = CreateFileW(wintext::ToWide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
  if (d->handle == INVALID_HANDLE_VALUE) return LastError();
  ::DCB state{};
  state.DCBlength = sizeof state;
  if (!GetCommState(d->handle, &state)) return LastError();  // not a serial device
  // Wine lets a second CreateFileW of a COM port succeed despite the share mode 0, in this process
  // and in others: a named mutex per port, held while it is open, refuses the second opener with
  // the error Windows gives. Names are per session and ignore letter case like port names.
  std::wstring port = wintext::ToWide(path.substr(path.rfind('\\') + 1));
  for (wchar_t& c : port) c = static_cast<wchar_t>(towupper(c));
  const std::wstring lockName = L"Local\\ledtest-port-" + port;
  d->portLock = CreateMutexW(nullptr, FALSE, lockName.c_str());
  if (d->portLock == nullptr) return LastError();
  if (GetLastError() == ERROR_ALREADY_EXISTS) return ERROR_ACCESS_DENIED;
  std::lock_guard lock(mutex_);
  *handle = HandleToLong(d->handle);
  devices_[*handle] = d;
  return 0;
}

int Win32PlatformImpl::Close(Handle handle) {
  std::shared_ptr<Device> d;
  {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(handle);
    if (it == devices_.end()) return ERROR_INVALID_HANDLE;
    d = it->second;
    devices_.erase(it);
  }
  // Transfers still holding the device fail; the handle closes with the last holder.
  std::lock_guard lock(d->mutex);
  d->closed = true;
  for (TransferState* t : d->inFlight) {
    t->aborted = true;
    CancelIoEx(d->handle, &t->overlapped);
  }
  return 0;
}

// ---- settings ----

int Win32PlatformImpl::SetupQueues(Handle handle, std::int32_t inputSize, std::int32_t outputSize) {
  auto d = Find(handle);
  if (!d) return ERROR_INVALID_HANDLE;
  if (inputSize < 0 || outputSize < 0) return ERROR_INVALID_PARAMETER;
  if (!SetupComm(d->handle, static_cast<DWORD>(inputSize), static_cast<DWORD>(outputSize))) {
    return LastError();
  }
  std::lock_guard lock(d->mutex);
  d->inputSize = static_cast<std::uint32_t>(inputSize);
  return 0;
}

int Win32PlatformImpl::SetLineSettings(Handle handle, const DCB& dcb) {
  auto d = Find(handle);
  if (!d) return ERROR_INVALID_HANDLE;
  ::DCB state{};
  state.DCBlength = sizeof state;
  if (!GetCommState(d->handle, &state)) return LastError();
  state.BaudRate = dcb.BaudRate;
  state.fBinary = dcb.fBinary;
  state.fParity = dcb.fParity;
  state.fOutxCtsFlow = dcb.fOutxCtsFlow;
  state.fOutxDsrFlow = dcb.fOutxDsrFlow;
  state.fDtrControl = dcb.fDtrControl;
  state.fDsrSensitivity = dcb.fDsrSensitivity;
  state.fTXContinueOnXoff = dcb.fTXContinueOnXoff;
  state.fOutX = dcb.fOutX;
  state.fInX = dcb.fInX;
  state.fErrorChar = dcb.fErrorChar;
  state.fNull = dcb.fNull;
  state.fRtsControl = dcb.fRtsControl;
  state.fAbortOnError = dcb.fAbortOnError;
  state.XonLim = dcb.XonLim;
  state.XoffLim = dcb.XoffLim;
  state.ByteSize = dcb.ByteSize;
  state.Parity = dcb.Parity;
  state.StopBits = dcb.StopBits;
  state.XonChar = dcb.XonChar;
  state.XoffChar = dcb.XoffChar;
  state.ErrorChar = dcb.ErrorChar;
  state.EofChar = dcb.EofChar;
  state.EvtChar = dcb.EvtChar;
  if (!SetCommState(d->handle, &state)) return LastError();
  // A driver that keeps another speed than the one asked for refused it (Wine takes any speed
  // and sets 38400 for those its terminal layer does not know): the call fails as a refusal.
  ::DCB back{};
  back.DCBlength = sizeof back;
  if (!GetCommState(d->handle, &back)) return LastError();
  if (back.BaudRate != state.BaudRate) return ERROR_INVALID_PARAMETER;
  const std::uint64_t bits =
      1u + dcb.ByteSize + (dcb.Parity != 0 ? 1u : 0u) + (dcb.StopBits == 0 ? 1u : 2u);
  std::lock_guard lock(d->mutex);
  if (dcb.BaudRate > 0) d->charMs1000 = std::max<std::uint64_t>(1, bits * 1'000'000 / dcb.BaudRate);
  return 0;
}

int Win32PlatformImpl::SetTimeouts(Handle handle, const CommTimeouts& timeouts) {
  auto d = Find(handle);
  if (!d) return ERROR_INVALID_HANDLE;
  COMMTIMEOUTS system{timeouts.ReadIntervalTimeout, timeouts.ReadTotalTimeoutMultiplier,
                      timeouts.ReadTotalTimeoutConstant, timeouts.WriteTotalTimeoutMultiplier,
                      timeouts.WriteTotalTimeoutConstant};
  if (!SetCommTimeouts(d->handle, &system)) return LastError();
  std::lock_guard lock(d->mutex);
  d->timeouts = timeouts;
  return 0;
}

int Win32PlatformImpl::GetModemStatus(Handle handle, std::uint32_t* status) {
  *status = 0;
  auto d = Find(handle);
  if (!d) return ERROR_INVALID_HANDLE;
  DWORD bits = 0;
  if (!GetCommModemStatus(d->handle, &bits)) {
    const int error = LastError();
    return error == ERROR_NOT_SUPPORTED ? 0 : error;  // no modem lines: all off
  }
  *status = bits;
  return 0;
}

int Win32PlatformImpl::ClearLineErrors(Handle handle, LineStatus* status) {
  *status = LineStatus{};
  auto d = Find(handle);
  if (!d) return ERROR_INVALID_HANDLE;
  DWORD errors = 0;
  COMSTAT stat{};
  if (!ClearCommError(d->handle, &errors, &stat)) return LastError();
  {
    std::lock_guard lock(d->mutex);
    errors |= d->heldErrors;
    d->heldErrors = 0;
  }
  status->Errors = errors;
  status->InQueue = stat.cbInQue;
  status->OutQueue = stat.cbOutQue;
  return 0;
}

int Win32PlatformImpl::Purge(Handle handle, std::uint32_t flags) {
  auto d = Find(handle);
  if (!d) return ERROR_INVALID_HANDLE;
  {
    // The transfers started before fail, whether or not the driver's purge cancels them.
    std::lock_guard lock(d->mutex);
    for (TransferState* t : d->inFlight) {
      if ((t->write && (flags & PURGE_TXABORT)) || (!t->write && (flags & PURGE_RXABORT))) {
        t->aborted = true;
        CancelIoEx(d->handle, &t->overlapped);
      }
    }
  }
  if (!PurgeComm(d->handle, flags)) return LastError();
  if (flags & PURGE_RXCLEAR) {
    std::lock_guard lock(d->mutex);
    d->lastInCount = 0;
    d->rx80Reported = false;
  }
  return 0;
}

int Win32PlatformImpl::SetEventMask(Handle handle, std::uint32_t mask) {
  auto d = Find(handle);
  if (!d) return ERROR_INVALID_HANDLE;
  if (!SetCommMask(d->handle, mask)) return LastError();
  // Bytes already queued are not new: the next received-character event needs more. The line
  // errors this look takes are held for the next ClearLineErrors.
  DWORD errors = 0;
  COMSTAT stat{};
  const bool looked = ClearCommError(d->handle, &errors, &stat) != 0;
  std::lock_guard lock(d->mutex);
  d->eventMask = mask;
  if (looked) {
    d->heldErrors |= errors;
    d->lastInCount = stat.cbInQue;
  }
  return 0;
}

int Win32PlatformImpl::GetEventMask(Handle handle, std::uint32_t* mask) {
  *mask = 0;
  auto d = Find(handle);
  if (!d) return ERROR_INVALID_HANDLE;
  DWORD value = 0;
  if (!GetCommMask(d->handle, &value)) return LastError();
  *mask = value;
  return 0;
}

// The system's event wait: WaitCommEvent together with the stop signal.
WaitOutcome WaitSystemEvent(Device& d, Signal stop, std::uint32_t* events) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (overlapped.hEvent == nullptr) return WaitOutcome::Failed;
  DWORD mask = 0;
  WaitOutcome outcome = WaitOutcome::Events;
  if (!WaitCommEvent(d.handle, &mask, &overlapped)) {
    if (GetLastError() != ERROR_IO_PENDING) {
      CloseHandle(overlapped.hEvent);
      return WaitOutcome::Failed;
    }
    HANDLE both[2] = {overlapped.hEvent, stop != kNoSignal ? ToHandle(stop) : overlapped.hEvent};
    const DWORD which = WaitForMultipleObjects(stop != kNoSignal ? 2 : 1, both, FALSE, INFINITE);
    DWORD ignored = 0;
    if (which == WAIT_OBJECT_0 + 1) {
      CancelIoEx(d.handle, &overlapped);
      GetOverlappedResult(d.handle, &overlapped, &ignored, TRUE);
      outcome = WaitOutcome::Stopped;
    } else if (!GetOverlappedResult(d.handle, &overlapped, &ignored, TRUE)) {
      outcome = WaitOutcome::Failed;
    }
  }
  CloseHandle(overlapped.hEvent);
  if (outcome != WaitOutcome::Events) return outcome;
  // A mask change while the wait ran ends it with no events.
  if (mask == 0) return WaitOutcome::Unreadable;
  *events = mask;
  return WaitOutcome::Events;
}

// True when the device has no modem lines to report (GetCommModemStatus: ERROR_NOT_SUPPORTED).
bool LacksModemLines(const Device& d) {
  DWORD bits = 0;
  return !GetCommModemStatus(d.handle, &bits) && GetLastError() == ERROR_NOT_SUPPORTED;
}

// The backend's own event wait (see the head of this file): looks at the device's queues and line
// errors until one of the masked events is found or stop is set.
WaitOutcome PollEvents(Device& d, Signal stop, std::uint32_t* events) {
  DWORD pauseMs = kPollMinMs;
  for (;;) {
    DWORD errors = 0;
    COMSTAT stat{};
    if (!ClearCommError(d.handle, &errors, &stat)) return WaitOutcome::Failed;
    std::uint32_t found = 0;
    std::uint64_t lastActivityMs;
    {
      std::lock_guard lock(d.mutex);
      d.heldErrors |= errors;
      if (stat.cbInQue > d.lastInCount) found |= EV_RXCHAR;
      d.lastInCount = stat.cbInQue;
      if (d.inputSize > 0 && std::uint64_t{stat.cbInQue} * 10 >= std::uint64_t{d.inputSize} * 8) {
        if (!d.rx80Reported) found |= EV_RX80FULL;
        d.rx80Reported = true;
      } else {
        d.rx80Reported = false;
      }
      if (d.txPending && stat.cbOutQue == 0) {
        found |= EV_TXEMPTY;
        d.txPending = false;
      }
      if (errors & CE_BREAK) found |= EV_BREAK;
      if (errors & (CE_FRAME | CE_OVERRUN | CE_RXPARITY)) found |= EV_ERR;
      found &= d.eventMask;
      if (found != 0) d.lastActivityMs = NowMs();
      lastActivityMs = d.lastActivityMs;
    }
    if (found != 0) {
      *events = found;
      return WaitOutcome::Events;
    }
    pauseMs =
        NowMs() - lastActivityMs < kPollBriskMs ? kPollMinMs : std::min(pauseMs * 2, kPollMaxMs);
    HANDLE both[2] = {d.wake, stop != kNoSignal ? ToHandle(stop) : d.wake};
    const DWORD which = WaitForMultipleObjects(stop != kNoSignal ? 2 : 1, both, FALSE, pauseMs);
    if (which == WAIT_OBJECT_0 + 1) return WaitOutcome::Stopped;
    if (which != WAIT_OBJECT_0 && which != WAIT_TIMEOUT) return WaitOutcome::Failed;
  }
}

WaitOutcome Win32PlatformImpl::WaitEvent(Handle handle, Signal stop, std::uint32_t* events) {
  *events = 0;
  auto d = Find(handle);
  if (!d) return WaitOutcome::Failed;
  if (stop != kNoSignal && WaitForSingleObject(ToHandle(stop), 0) == WAIT_OBJECT_0) {
    return WaitOutcome::Stopped;
  }
  bool poll;
  {
    std::lock_guard lock(d->mutex);
    poll = d->pollEvents;
  }
  if (!poll) {
    const WaitOutcome outcome = WaitSystemEvent(*d, stop, events);
    if (outcome != WaitOutcome::Failed || !LacksModemLines(*d)) return outcome;
    std::lock_guard lock(d->mutex);
    d->pollEvents = true;
  }
  return PollEvents(*d, stop, events);
}

int Win32PlatformImpl::CreateSignal(Signal* signal) {
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (event == nullptr) {
    *signal = kNoSignal;
    return LastError();
  }
  *signal = HandleToLong(event);
  return 0;
}

int Win32PlatformImpl::SetSignal(Signal signal) {
  return SetEvent(ToHandle(signal)) ? 0 : LastError();
}

int Win32PlatformImpl::CloseSignal(Signal signal) {
  return CloseHandle(ToHandle(signal)) ? 0 : LastError();
}

// ---- transfers ----

int Win32PlatformImpl::Start(Handle handle, bool write, char* buffer, std::size_t count,
                             Transfer* transfer, std::size_t* doneNow) {
  *doneNow = 0;
  auto d = Find(handle);
  if (!d) return ERROR_INVALID_HANDLE;
  *transfer = Transfer{};
  transfer->Write = write;
  transfer->Source = buffer;
  transfer->Target = write ? nullptr : buffer;
  transfer->Count = count;
  transfer->StartedNs = NowMs() * 1000000ull;
  if (write && count == 0) return 0;
  auto state = std::make_shared<TransferState>(d);
  state->write = write;
  if (state->overlapped.hEvent == nullptr) return LastError();
  {
    std::lock_guard lock(d->mutex);
    if (d->closed) return ERROR_INVALID_HANDLE;
    d->inFlight.insert(state.get());
    if (write) {
      d->txPending = true;
      d->lastActivityMs = NowMs();
    }
  }
  if (write) SetEvent(d->wake);
  const DWORD size = static_cast<DWORD>(std::min<std::size_t>(count, MAXDWORD));
  DWORD done = 0;
  const BOOL finished = write ? WriteFile(d->handle, buffer, size, &done, &state->overlapped)
                              : ReadFile(d->handle, buffer, size, &done, &state->overlapped);
  if (!finished && GetLastError() != ERROR_IO_PENDING) return LastError();
  transfer->Pending = true;
  transfer->Device = state;
  if (finished) {
    // Completed at once; a write is done only when its bytes have also left the port.
    transfer->Done = done;
    if (!write) {
      std::lock_guard lock(d->mutex);
      d->TookInput(done);
    }
    bool drained = !write;
    COMSTAT stat{};
    DWORD errors = 0;
    if (write && ClearCommError(d->handle, &errors, &stat)) {
      std::lock_guard lock(d->mutex);
      d->heldErrors |= errors;  // for the next ClearLineErrors
      drained = stat.cbOutQue == 0;
    }
    if (drained) {
      transfer->Pending = false;
      transfer->Device.reset();
      *doneNow = done;
    }
  }
  return 0;
}

int Win32PlatformImpl::StartWrite(Handle handle, const char* bytes, std::size_t count,
                                  Transfer* transfer, std::size_t* doneNow) {
  return Start(handle, true, const_cast<char*>(bytes), count, transfer, doneNow);
}

int Win32PlatformImpl::StartRead(Handle handle, char* buffer, std::size_t count, Transfer* transfer,
                                 std::size_t* doneNow) {
  return Start(handle, false, buffer, count, transfer, doneNow);
}

// Waits until the output queue is empty, within the write's deadline (0: none); at the deadline
// the bytes still queued are taken off the count.
int AwaitDrain(TransferState& state, Transfer* t) {
  Device& d = *state.device;
  std::uint64_t budgetMs, charUs;
  {
    std::lock_guard lock(d.mutex);
    budgetMs = static_cast<std::uint64_t>(d.timeouts.WriteTotalTimeoutMultiplier) * t->Count +
               d.timeouts.WriteTotalTimeoutConstant;
    charUs = d.charMs1000;
  }
  const std::uint64_t deadline = t->StartedNs / 1000000ull + budgetMs;
  for (;;) {
    {
      std::lock_guard lock(d.mutex);
      if (state.aborted) return ERROR_OPERATION_ABORTED;
    }
    COMSTAT stat{};
    DWORD errors = 0;
    if (!ClearCommError(d.handle, &errors, &stat)) return LastError();
    {
      std::lock_guard lock(d.mutex);
      d.heldErrors |= errors;  // for the next ClearLineErrors
    }
    if (stat.cbOutQue == 0) return 0;
    const std::uint64_t now = NowMs();
    if (budgetMs != 0 && now >= deadline) {
      t->Done -= std::min<std::size_t>(stat.cbOutQue, t->Done);
      return 0;
    }
    DWORD step = static_cast<DWORD>(
        std::clamp<std::uint64_t>(stat.cbOutQue * charUs / 1000, kDrainStepMinMs, kDrainStepMaxMs));
    if (budgetMs != 0) step = static_cast<DWORD>(std::min<std::uint64_t>(step, deadline - now));
    Sleep(step);
  }
}

int Win32PlatformImpl::AwaitTransfer(Handle, Transfer* transfer, std::size_t* transferred) {
  *transferred = transfer->Done;
  if (!transfer->Pending) return 0;
  auto state = std::static_pointer_cast<TransferState>(transfer->Device);
  Device& d = *state->device;
  DWORD done = static_cast<DWORD>(transfer->Done);
  int error = 0;
  if (transfer->Done == 0 && !GetOverlappedResult(d.handle, &state->overlapped, &done, TRUE)) {
    error = LastError();
    // Wine ends a transfer that runs into its timeouts with ERROR_TIMEOUT; Windows completes it
    // with the count so far, and so does this backend.
    if (error == ERROR_TIMEOUT) error = 0;
  }
  transfer->Done = done;
  {
    std::lock_guard lock(d.mutex);
    if (!transfer->Write) d.TookInput(done);
    if (state->aborted && error == 0) error = ERROR_OPERATION_ABORTED;
  }
  if (error == 0 && transfer->Write && done == transfer->Count)
    error = AwaitDrain(*state, transfer);
  transfer->Pending = false;
  transfer->Device.reset();
  *transferred = transfer->Done;
  return error;
}

}  // namespace

Platform& Win32Platform() {
  static Win32PlatformImpl platform;
  return platform;
}

}  // namespace serial
