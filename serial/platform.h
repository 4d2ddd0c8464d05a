#pragma once
// The serial platform seam: every operating-system call of the serial layer goes through here.
//
// How it works: a Platform offers the device operations the component needs, named after what they
// do (open, apply the line record, queue sizes, timeouts, modem status, line errors and input
// count, purge, event mask and event wait, writes and reads with deadlines, abort, close). Every
// operation returns 0 on success or the system's error number (errno on Linux); nothing here
// raises. The component turns a non-zero result into EComPort. Devices are named by a Handle;
// kNoHandle is "none", and every operation on it fails with the system's bad-handle number.
// Backends: PosixPlatform() (termios, serial/platform_posix.cpp) on Linux, Win32Platform()
// (serial/platform_win32.cpp, error numbers from GetLastError()) on Windows, and the network
// backend for tcp:// and rfc2217:// names on both (serial/netplatform.h); tests hand the component
// the recording fake of the test library (tests/doubles/fakeplatform.h).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "support/ansistring.h"

namespace serial {

using Handle = int;
inline constexpr Handle kNoHandle = -1;

// A stop signal for the event wait: a manual-reset event (an eventfd on Linux).
using Signal = int;
inline constexpr Signal kNoSignal = -1;

// The device control record, field by field as the line settings fill it.
struct DCB {
  std::uint32_t DCBlength = 28;
  std::uint32_t BaudRate = 0;
  bool fBinary = false;
  bool fParity = false;
  bool fOutxCtsFlow = false;
  bool fOutxDsrFlow = false;
  std::uint8_t fDtrControl = 0;  // 0 disable, 1 enable, 2 handshake
  bool fDsrSensitivity = false;
  bool fTXContinueOnXoff = false;
  bool fOutX = false;
  bool fInX = false;
  bool fErrorChar = false;
  bool fNull = false;
  std::uint8_t fRtsControl = 0;  // 0 disable, 1 enable, 2 handshake, 3 toggle
  bool fAbortOnError = false;
  std::uint16_t XonLim = 0;
  std::uint16_t XoffLim = 0;
  std::uint8_t ByteSize = 8;
  std::uint8_t Parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
  std::uint8_t StopBits = 0;  // 0 one, 1 one and a half, 2 two
  char XonChar = 0;
  char XoffChar = 0;
  char ErrorChar = 0;
  char EofChar = 0;
  char EvtChar = 0;

  bool operator==(const DCB&) const = default;
};

// The five timeouts, each the same 32 bits as the signed setting (-1 is 4294967295).
struct CommTimeouts {
  std::uint32_t ReadIntervalTimeout = 0;
  std::uint32_t ReadTotalTimeoutMultiplier = 0;
  std::uint32_t ReadTotalTimeoutConstant = 0;
  std::uint32_t WriteTotalTimeoutMultiplier = 0;
  std::uint32_t WriteTotalTimeoutConstant = 0;

  bool operator==(const CommTimeouts&) const = default;
};

inline constexpr std::uint32_t kMaxTimeout = 0xFFFFFFFFu;

// Line error bits (the error word of the line status).
inline constexpr std::uint32_t CE_RXOVER = 0x0001;
inline constexpr std::uint32_t CE_OVERRUN = 0x0002;
inline constexpr std::uint32_t CE_RXPARITY = 0x0004;
inline constexpr std::uint32_t CE_FRAME = 0x0008;
inline constexpr std::uint32_t CE_BREAK = 0x0010;
inline constexpr std::uint32_t CE_TXFULL = 0x0100;
inline constexpr std::uint32_t CE_IOE = 0x0400;
inline constexpr std::uint32_t CE_MODE = 0x8000;

// Modem status bits.
inline constexpr std::uint32_t MS_CTS_ON = 0x10;
inline constexpr std::uint32_t MS_DSR_ON = 0x20;
inline constexpr std::uint32_t MS_RING_ON = 0x40;
inline constexpr std::uint32_t MS_RLSD_ON = 0x80;

// Purge flags.
inline constexpr std::uint32_t PURGE_TXABORT = 0x0001;
inline constexpr std::uint32_t PURGE_RXABORT = 0x0002;
inline constexpr std::uint32_t PURGE_TXCLEAR = 0x0004;
inline constexpr std::uint32_t PURGE_RXCLEAR = 0x0008;

// Event mask bits.
inline constexpr std::uint32_t EV_RXCHAR = 0x0001;
inline constexpr std::uint32_t EV_RXFLAG = 0x0002;
inline constexpr std::uint32_t EV_TXEMPTY = 0x0004;
inline constexpr std::uint32_t EV_CTS = 0x0008;
inline constexpr std::uint32_t EV_DSR = 0x0010;
inline constexpr std::uint32_t EV_RLSD = 0x0020;
inline constexpr std::uint32_t EV_BREAK = 0x0040;
inline constexpr std::uint32_t EV_ERR = 0x0080;
inline constexpr std::uint32_t EV_RING = 0x0100;
inline constexpr std::uint32_t EV_RX80FULL = 0x0400;

// The line status: pending error bits (cleared by the query) and the queue lengths.
struct LineStatus {
  std::uint32_t Errors = 0;
  std::uint32_t InQueue = 0;
  std::uint32_t OutQueue = 0;
};

// One transfer in progress: filled by StartWrite/StartRead, finished by AwaitTransfer. A backend
// keeps here what it needs to finish the transfer; the record is owned by the caller and never
// shared between threads.
struct Transfer {
  bool Pending = false;          // started and not yet complete
  bool Write = true;             // direction
  const char* Source = nullptr;  // write: the caller's bytes
  char* Target = nullptr;        // read: the caller's buffer
  std::size_t Count = 0;         // bytes asked for
  std::size_t Done = 0;          // bytes transferred so far
  std::uint64_t StartedNs = 0;   // monotonic start time
  std::uint64_t Generation = 0;  // abort generation at the start
  std::shared_ptr<void> Device;  // the backend's device state, kept alive until the record ends
};

// What an event wait ended with.
enum class WaitOutcome {
  Events,      // events arrived: the mask is set
  Stopped,     // the stop signal was set
  Unreadable,  // the wait completed but its result cannot be read: wait again
  Failed,      // the wait failed (the device has gone away): stop watching
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Opens a device by name for exclusive read/write with asynchronous transfers.
  virtual int Open(const AnsiString& name, Handle* handle) = 0;
  virtual int Close(Handle handle) = 0;

  virtual int SetupQueues(Handle handle, std::int32_t inputSize, std::int32_t outputSize) = 0;
  virtual int SetLineSettings(Handle handle, const DCB& dcb) = 0;
  virtual int SetTimeouts(Handle handle, const CommTimeouts& timeouts) = 0;
  virtual int GetModemStatus(Handle handle, std::uint32_t* status) = 0;
  // Takes and clears the pending line errors and reads the queue lengths.
  virtual int ClearLineErrors(Handle handle, LineStatus* status) = 0;
  // PURGE_TXABORT/PURGE_RXABORT make every transfer started before fail (ECANCELED on Linux)
  // without discarding data. PURGE_RXCLEAR discards received input. PURGE_TXCLEAR discards only
  // output that a write stopped by an abort, ended by its deadline or still in progress left
  // behind: the bytes of completed writes have left the port and are never touched (on a
  // pseudo-terminal they wait in the peer's input, which a flush of the output would empty).
  virtual int Purge(Handle handle, std::uint32_t flags) = 0;

  virtual int SetEventMask(Handle handle, std::uint32_t mask) = 0;
  virtual int GetEventMask(Handle handle, std::uint32_t* mask) = 0;
  // Waits until one of the masked events happens or stop is set.
  virtual WaitOutcome WaitEvent(Handle handle, Signal stop, std::uint32_t* events) = 0;

  virtual int CreateSignal(Signal* signal) = 0;
  virtual int SetSignal(Signal signal) = 0;
  virtual int CloseSignal(Signal signal) = 0;

  // Starts a write; *doneNow is the count written at once when the transfer completed at once,
  // 0 while it is pending (transfer.Pending). A write completes when its bytes have left the
  // port, not when the device has queued them: a start that queued everything but finds the
  // output queue not yet empty stays pending, and AwaitTransfer waits for the drain.
  virtual int StartWrite(Handle handle, const char* bytes, std::size_t count, Transfer* transfer,
                         std::size_t* doneNow) = 0;
  // Starts a read of up to count bytes, as StartWrite.
  virtual int StartRead(Handle handle, char* buffer, std::size_t count, Transfer* transfer,
                        std::size_t* doneNow) = 0;
  // Waits until the transfer completes by the device's timeouts; a timeout is not an error, the
  // count so far is the result. An aborted transfer fails. A record that is not pending (never
  // started, or completed at once) gives its count without touching the device.
  // A write: waits until the device has taken every byte and then until its output queue has
  // drained (the bytes are on the line; tcdrain's condition on Linux, FlushFileBuffers' or an
  // empty ClearCommError output count on Windows). The drain wait keeps the write's deadline
  // (WriteTotalMultiplier x n + WriteTotalConstant ms from the start) and ends at an abort like
  // the rest of the write; it must not spin. At the deadline the result is the count that has
  // left the port (bytes still queued are not counted), and that remainder counts as left
  // behind for PURGE_TXCLEAR.
  virtual int AwaitTransfer(Handle handle, Transfer* transfer, std::size_t* transferred) = 0;

  // The bad-handle error number (for operations on kNoHandle).
  virtual int BadHandleError() const = 0;
};

// The backend of every component: network names to the network backend, all others to the
// machine's own (the posix one on Linux, the Win32 one on Windows).
Platform& DefaultPlatform();
#ifdef _WIN32
Platform& Win32Platform();
#else
Platform& PosixPlatform();
class ModemLines;
// A posix backend of its own whose modem-line calls go to lines (serial/modemlines.h); tests give
// it a simulated UART. Its devices are unknown to PosixPlatform().
std::unique_ptr<Platform> MakePosixPlatform(ModemLines& lines);
#endif

}  // namespace serial
