// The network backend of the serial platform seam: tcp:// and rfc2217:// ports (one file for
// Linux and Windows; the socket calls are in serial/netsocket.h).
//
// How it works: Open() resolves the host, connects without blocking (each address in turn, all
// within kNetworkOpenTimeoutMs, ended early by AbortNetworkOpens()) and keeps a Device under a
// handle of its own. An rfc2217:// port then sends WILL COM-PORT-OPTION, WILL BINARY and DO BINARY
// and waits for the server's DO COM-PORT-OPTION; a server that refuses or does not answer within
// kComPortWaitMs does not speak RFC 2217. Other options the server offers or asks for are
// refused.
//
// Reading: one thread at a time is the reader. Whoever needs news (the event wait, a read, a
// settings call waiting for its answers) takes that role when it is free: it waits on the socket
// (and on the device's wake and the event thread's stop signal), receives, runs the bytes through
// the Telnet parser and wakes the others, who wait on a condition meanwhile. Data bytes go to the
// input queue (at most kMostInput unread bytes; beyond that the socket is left alone and TCP holds
// the rest back); the server's answers and notifications update the device's state:
// NOTIFY-MODEMSTATE and NOTIFY-LINESTATE become modem lines, line errors and events.
//
// Writing: data is sent as the socket takes it, every 0xFF doubled on an rfc2217:// port. A write
// completes when its bytes are with the system's TCP stack (what the adapter and the network add
// after that is theirs); a write the socket cannot take waits within the write's deadline and
// ends at an abort. A write never stops between the two bytes of a doubled 0xFF: a second half
// that must wait is owed and goes before anything else sent.
//
// Settings: on an rfc2217:// port each line record sends SET-BAUDRATE, SET-DATASIZE, SET-PARITY,
// SET-STOPSIZE and SET-CONTROL (flow control, DTR, RTS, BREAK off) for every value that differs
// from what the server last confirmed (all of them at the first), then waits for the answers. An
// answer with another value fails the call with EINVAL and a TSettingRefusal naming both values.
// Speed, sizes, parity and flow control must be answered within kAnswerWaitMs; DTR, RTS and BREAK
// are taken as done when no answer comes within kControlWaitMs (servers on lines without modem
// lines never answer them), and after one such silence they are not waited for again; a BREAK
// answer is not compared (see SetComPort). A tcp://
// port has no line settings to set: they are stored and succeed.
//
// Faults: an end of stream, a reset or a broken pipe is the connection's end: every later
// operation fails with ClosedError() and the event wait reports Failed, as a device that went
// away.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "serial/netplatform.h"
#include "serial/netportname.h"
#include "serial/netsocket.h"
#include "serial/telnetcodec.h"

namespace serial {
namespace {

namespace tn = telnet;
using netsocket::TReady;

constexpr int kComPortWaitMs = 2000;
constexpr int kAnswerWaitMs = 2000;
constexpr int kControlWaitMs = 300;
constexpr std::size_t kMostInput = 1 << 20;
constexpr std::size_t kReceiveChunk = 16384;
// Longest sleep of a write waiting for the socket, so that an abort ends it soon.
constexpr int kWriteSliceMs = 10;
// Longest wait of a thread while another one reads, so that a stop signal ends it soon.
constexpr int kFollowerSliceMs = 10;

std::uint64_t NowNs() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
}

int MsUntil(std::uint64_t deadlineNs) {
  const std::uint64_t now = NowNs();
  if (deadlineNs <= now) return 0;
  return static_cast<int>(
      std::min<std::uint64_t>((deadlineNs - now + 999'999) / 1'000'000, 60'000));
}

std::atomic<std::uint64_t> g_openAborts{0};
std::function<void()> g_openPump;

void RunOpenPump() {
  if (g_openPump) g_openPump();
}

thread_local TSettingRefusal t_refusal;

int Refuse(const char* setting, const AnsiString& asked, const AnsiString& got) {
  const int error = netsocket::InvalidError();
  t_refusal = TSettingRefusal{setting, asked, got, error};
  return error;
}

// The groups of SET-CONTROL values: each answer tells the state of one group.
enum ControlGroup { kFlowGroup, kBreakGroup, kDtrGroup, kRtsGroup, kControlGroups };

int GroupOf(std::uint8_t value) {
  if (value >= 1 && value <= 3) return kFlowGroup;
  if (value >= 4 && value <= 6) return kBreakGroup;
  if (value >= 7 && value <= 9) return kDtrGroup;
  if (value >= 10 && value <= 12) return kRtsGroup;
  return -1;
}

struct Device {
  TNetworkPortName name;
  netsocket::Socket socket = netsocket::kNoSocket;
  netsocket::Wake wake = netsocket::kNoWake;
  bool rfc2217 = false;

  std::mutex mutex;  // guards everything below up to sendMutex
  std::condition_variable changed;
  bool readerActive = false;
  tn::TTelnetParser parser;
  std::string input;
  int failure = 0;  // the connection's end
  bool closed = false;
  std::uint64_t generation = 0;  // raised by aborts and the close
  CommTimeouts timeouts;
  std::int32_t inputSize = 1024;
  bool discardNull = false;
  std::uint32_t eventMask = 0;
  std::uint32_t events = 0;  // found and not yet reported
  bool rx80Reported = false;
  std::uint32_t lineErrors = 0;
  std::uint8_t modem = 0;
  bool outputLeftBehind = false;
  // Telnet options.
  bool comPortAgreed = false;
  bool comPortRefused = false;
  std::array<bool, 256> refusedUs{};   // WONT sent
  std::array<bool, 256> refusedHim{};  // DONT sent
  // The server's answers: a counter and the last value per COM-PORT command, and per control
  // group.
  std::array<std::uint64_t, 16> answers{};
  std::array<std::string, 16> answer;
  std::array<std::uint64_t, kControlGroups> controlAnswers{};
  std::array<std::uint8_t, kControlGroups> control{};
  // What the server last confirmed (or was taken as done), per command; empty: never sent.
  std::array<std::string, 16> confirmed;
  std::array<std::uint8_t, kControlGroups> confirmedControl{};
  bool controlSilent = false;  // DTR/RTS/BREAK once went unanswered

  std::mutex sendMutex;  // one sender at a time; owed bytes first
  std::string owed;

  ~Device() {
    netsocket::Close(socket);
    netsocket::CloseWake(wake);
  }
};

// One transfer's state, kept in Transfer::Device.
struct NetTransfer {
  std::shared_ptr<Device> device;
  std::string wire;  // a write's bytes as they go on the wire
  std::size_t sent = 0;
};

// Sends as much as the socket takes now, owed bytes first; the count of bytes given that went out.
int SendNow(Device& d, const char* bytes, std::size_t count, std::size_t* taken) {
  *taken = 0;
  while (!d.owed.empty()) {
    std::size_t n = 0;
    if (const int e = netsocket::Send(d.socket, d.owed.data(), d.owed.size(), &n)) return e;
    if (n == 0) return 0;
    d.owed.erase(0, n);
  }
  while (*taken < count) {
    std::size_t n = 0;
    if (const int e = netsocket::Send(d.socket, bytes + *taken, count - *taken, &n)) return e;
    if (n == 0) return 0;
    *taken += n;
  }
  return 0;
}

class NetPlatformImpl final : public Platform {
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
  int CreateSignal(Signal* signal) override { return SystemPlatform().CreateSignal(signal); }
  int SetSignal(Signal signal) override { return SystemPlatform().SetSignal(signal); }
  int CloseSignal(Signal signal) override { return SystemPlatform().CloseSignal(signal); }
  int StartWrite(Handle handle, const char* bytes, std::size_t count, Transfer* transfer,
                 std::size_t* doneNow) override;
  int StartRead(Handle handle, char* buffer, std::size_t count, Transfer* transfer,
                std::size_t* doneNow) override;
  int AwaitTransfer(Handle handle, Transfer* transfer, std::size_t* transferred) override;
  int BadHandleError() const override { return SystemPlatform().BadHandleError(); }

 private:
  std::shared_ptr<Device> Find(Handle handle) {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(handle);
    return it == devices_.end() ? nullptr : it->second;
  }
  int Connect(const TNetworkPortName& name, std::uint64_t deadline, std::uint64_t aborts,
              netsocket::Socket* socket);
  int Negotiate(Device& d, std::uint64_t deadline, std::uint64_t aborts);
  int SetComPort(Device& d, const DCB& dcb);
  int AwaitWrite(Device& d, NetTransfer& t, Transfer* transfer, bool mayWait);
  int AwaitRead(Device& d, Transfer* transfer, bool mayWait);

  std::mutex mutex_;
  std::unordered_map<Handle, std::shared_ptr<Device>> devices_;
  Handle next_ = kFirstNetworkHandle;
};

// ---- receiving ----

enum class PumpResult { Changed, Timeout, Stopped };

// Runs received bytes through the parser into the device's state (mutex held); the replies the
// Telnet rules ask for are appended to replies.
void Absorb(Device& d, const char* bytes, std::size_t count, std::string* replies) {
  std::string data;
  std::vector<tn::TTelnetEvent> events;
  if (d.rfc2217) {
    d.parser.Feed(bytes, count, &data, &events);
  } else {
    data.assign(bytes, count);
  }
  if (d.discardNull) data.erase(std::remove(data.begin(), data.end(), '\0'), data.end());
  if (!data.empty()) {
    d.input += data;
    d.events |= EV_RXCHAR;
    const auto full = static_cast<std::uint64_t>(std::max(d.inputSize, 0));
    if (full > 0 && static_cast<std::uint64_t>(d.input.size()) * 10 >= full * 8) {
      if (!d.rx80Reported) d.events |= EV_RX80FULL;
      d.rx80Reported = true;
    }
  }
  for (const tn::TTelnetEvent& e : events) {
    if (!e.Subnegotiation) {
      const bool ours = e.Option == tn::kOptionComPort || e.Option == tn::kOptionBinary;
      if (e.Option == tn::kOptionComPort && e.Verb == tn::kDo) d.comPortAgreed = true;
      if (e.Option == tn::kOptionComPort && e.Verb == tn::kDont) d.comPortRefused = true;
      // Our own options were offered at the open: DO and WILL answer those offers. Everything
      // else the server offers or asks for is refused once.
      if (e.Verb == tn::kDo && !ours && !d.refusedUs[e.Option]) {
        d.refusedUs[e.Option] = true;
        *replies += tn::Negotiation(tn::kWont, e.Option);
      } else if (e.Verb == tn::kWill && (!ours || e.Option == tn::kOptionComPort) &&
                 !d.refusedHim[e.Option]) {
        d.refusedHim[e.Option] = true;
        *replies += tn::Negotiation(tn::kDont, e.Option);
      }
      continue;
    }
    if (e.Option != tn::kOptionComPort || e.Payload.empty()) continue;
    const auto code = static_cast<std::uint8_t>(e.Payload[0]);
    const std::string value = e.Payload.substr(1);
    if (code < tn::kServerOffset || code >= tn::kServerOffset + 16) continue;
    const int command = code - tn::kServerOffset;
    if (command == tn::kNotifyLineState && !value.empty()) {
      const auto line = static_cast<std::uint8_t>(value[0]);
      if (line & tn::kLineBreak) {
        d.lineErrors |= CE_BREAK;
        d.events |= EV_BREAK;
      }
      if (line & (tn::kLineFraming | tn::kLineParity | tn::kLineOverrun)) {
        if (line & tn::kLineFraming) d.lineErrors |= CE_FRAME;
        if (line & tn::kLineParity) d.lineErrors |= CE_RXPARITY;
        if (line & tn::kLineOverrun) d.lineErrors |= CE_OVERRUN;
        d.events |= EV_ERR;
      }
      continue;
    }
    if (command == tn::kNotifyModemState && !value.empty()) {
      const auto modem = static_cast<std::uint8_t>(value[0]);
      const std::uint8_t changed = modem ^ d.modem;
      if ((changed & tn::kModemCts) || (modem & tn::kModemDeltaCts)) d.events |= EV_CTS;
      if ((changed & tn::kModemDsr) || (modem & tn::kModemDeltaDsr)) d.events |= EV_DSR;
      if ((changed & tn::kModemCd) || (modem & tn::kModemDeltaCd)) d.events |= EV_RLSD;
      if (modem & tn::kModemRiEdge) d.events |= EV_RING;
      d.modem = modem;
      continue;
    }
    if (command == tn::kSetControl && !value.empty()) {
      const auto state = static_cast<std::uint8_t>(value[0]);
      const int group = GroupOf(state);
      if (group >= 0) {
        ++d.controlAnswers[group];
        d.control[group] = state;
      }
      continue;
    }
    ++d.answers[command];
    d.answer[command] = value;
  }
}

// Sends bytes whole, waiting for the socket within deadline (0: no deadline). Called without the
// device's mutex.
int SendAll(Device& d, const std::string& bytes, std::uint64_t deadline) {
  std::lock_guard lock(d.sendMutex);
  std::size_t done = 0;
  for (;;) {
    std::size_t n = 0;
    if (const int e = SendNow(d, bytes.data() + done, bytes.size() - done, &n)) return e;
    done += n;
    if (done == bytes.size() && d.owed.empty()) return 0;
    if (deadline != 0 && NowNs() >= deadline) return netsocket::TimedOutError();
    netsocket::WaitWritable(d.socket, kWriteSliceMs);
  }
}

// Waits for news of the device (lock held on entry and on return): as the reader when nobody
// reads, else on the condition. deadline 0 waits without end; stop may end the wait.
PumpResult Pump(Device& d, std::unique_lock<std::mutex>& lock, std::uint64_t deadline,
                Signal stop) {
  if (deadline != 0 && NowNs() >= deadline) return PumpResult::Timeout;
  if (d.readerActive || d.input.size() >= kMostInput || d.failure != 0 || d.closed) {
    int slice = kFollowerSliceMs;
    if (deadline != 0) slice = std::min(slice, MsUntil(deadline));
    d.changed.wait_for(lock, std::chrono::milliseconds(slice));
    if (netsocket::SignalIsSet(stop)) return PumpResult::Stopped;
    return PumpResult::Changed;
  }
  d.readerActive = true;
  lock.unlock();
  const TReady ready =
      netsocket::WaitReadable(d.socket, d.wake, stop, deadline == 0 ? -1 : MsUntil(deadline));
  std::string received;
  int error = 0;
  bool ended = false;
  if (ready == TReady::Ready) {
    char chunk[kReceiveChunk];
    for (int round = 0; round < 16; ++round) {
      std::size_t got = 0;
      error = netsocket::Receive(d.socket, chunk, sizeof chunk, &got, &ended);
      if (error != 0 || ended || got == 0) break;
      received.append(chunk, got);
    }
  } else if (ready == TReady::Woken) {
    netsocket::ClearWake(d.wake);
  } else if (ready == TReady::Failed) {
    error = netsocket::ClosedError();
  }
  std::string replies;
  lock.lock();
  if (!received.empty()) Absorb(d, received.data(), received.size(), &replies);
  if (d.failure == 0 && (ended || error != 0)) d.failure = netsocket::ClosedError();
  d.readerActive = false;
  d.changed.notify_all();
  if (!replies.empty() && d.failure == 0) {
    lock.unlock();
    if (SendAll(d, replies, NowNs() + kAnswerWaitMs * 1'000'000ull) != 0) {
      lock.lock();
      if (d.failure == 0) d.failure = netsocket::ClosedError();
      d.changed.notify_all();
    } else {
      lock.lock();
    }
  }
  if (ready == TReady::Stopped) return PumpResult::Stopped;
  if (ready == TReady::TimedOut) return PumpResult::Timeout;
  return PumpResult::Changed;
}

// Takes what is there without waiting, when nobody reads (a peer that closed is noticed before a
// write goes out).
void PeekNow(Device& d) {
  std::unique_lock lock(d.mutex);
  if (d.readerActive || d.failure != 0 || d.closed) return;
  Pump(d, lock, NowNs() + 1, kNoSignal);
}

// ---- opening and closing ----

int NetPlatformImpl::Connect(const TNetworkPortName& name, std::uint64_t deadline,
                             std::uint64_t aborts, netsocket::Socket* socket) {
  *socket = netsocket::kNoSocket;
  std::vector<netsocket::TAddress> addresses;
  if (const int e = netsocket::Resolve(name.Host, name.Port, &addresses)) return e;
  int error = netsocket::TimedOutError();
  for (const netsocket::TAddress& address : addresses) {
    netsocket::Socket s = netsocket::kNoSocket;
    error = netsocket::StartConnect(address, &s);
    if (error != 0) continue;
    for (;;) {
      if (g_openAborts.load() != aborts) {
        netsocket::Close(s);
        return netsocket::CancelledError();
      }
      const int left = MsUntil(deadline);
      if (left == 0) {
        netsocket::Close(s);
        return netsocket::TimedOutError();
      }
      const TReady ready = netsocket::WaitWritable(s, std::min(left, 20));
      if (ready == TReady::TimedOut) {
        RunOpenPump();
        continue;
      }
      error = netsocket::ConnectResult(s);
      break;
    }
    if (error == 0) {
      *socket = s;
      return 0;
    }
    netsocket::Close(s);
  }
  return error;
}

int NetPlatformImpl::Negotiate(Device& d, std::uint64_t deadline, std::uint64_t aborts) {
  const std::string offer = tn::Negotiation(tn::kWill, tn::kOptionComPort) +
                            tn::Negotiation(tn::kWill, tn::kOptionBinary) +
                            tn::Negotiation(tn::kDo, tn::kOptionBinary);
  if (const int e = SendAll(d, offer, deadline)) return e;
  const std::uint64_t comPortDeadline =
      std::min<std::uint64_t>(deadline, NowNs() + kComPortWaitMs * 1'000'000ull);
  std::unique_lock lock(d.mutex);
  while (!d.comPortAgreed && !d.comPortRefused && d.failure == 0) {
    if (g_openAborts.load() != aborts) return netsocket::CancelledError();
    const std::uint64_t slice = std::min<std::uint64_t>(comPortDeadline, NowNs() + 20'000'000ull);
    if (Pump(d, lock, slice, kNoSignal) == PumpResult::Timeout) {
      if (NowNs() >= comPortDeadline) break;
      lock.unlock();
      RunOpenPump();
      lock.lock();
    }
  }
  if (d.failure != 0) return d.failure;
  if (!d.comPortAgreed) return netsocket::ProtocolError();
  lock.unlock();
  // Line errors and every modem line are to be reported.
  const std::string masks =
      tn::ComPortCommand(tn::kSetLineStateMask,
                         std::string(1, static_cast<char>(tn::kLineBreak | tn::kLineFraming |
                                                          tn::kLineParity | tn::kLineOverrun))) +
      tn::ComPortCommand(tn::kSetModemStateMask, std::string(1, static_cast<char>(0xFF)));
  return SendAll(d, masks, deadline);
}

int NetPlatformImpl::Open(const AnsiString& name, Handle* handle) {
  *handle = kNoHandle;
  const std::uint64_t aborts = g_openAborts.load();
  const std::uint64_t deadline = NowNs() + kNetworkOpenTimeoutMs * 1'000'000ull;
  auto d = std::make_shared<Device>();
  if (!ParseNetworkPortName(name, &d->name)) return netsocket::InvalidError();
  d->rfc2217 = d->name.Scheme == TNetScheme::Rfc2217;
  if (const int e = Connect(d->name, deadline, aborts, &d->socket)) return e;
  if (const int e = netsocket::CreateWake(&d->wake)) return e;
  if (d->rfc2217) {
    if (const int e = Negotiate(*d, deadline, aborts)) return e;
  }
  std::lock_guard lock(mutex_);
  *handle = next_++;
  if (next_ < kFirstNetworkHandle) next_ = kFirstNetworkHandle;
  devices_[*handle] = d;
  return 0;
}

int NetPlatformImpl::Close(Handle handle) {
  std::shared_ptr<Device> d;
  {
    std::lock_guard lock(mutex_);
    auto it = devices_.find(handle);
    if (it == devices_.end()) return BadHandleError();
    d = it->second;
    devices_.erase(it);
  }
  // Transfers still holding the device fail; the socket closes with the last holder.
  std::lock_guard lock(d->mutex);
  d->closed = true;
  ++d->generation;
  netsocket::RaiseWake(d->wake);
  d->changed.notify_all();
  return 0;
}

// ---- settings ----

int NetPlatformImpl::SetupQueues(Handle handle, std::int32_t inputSize, std::int32_t outputSize) {
  auto d = Find(handle);
  if (!d) return BadHandleError();
  if (inputSize < 0 || outputSize < 0) return netsocket::InvalidError();
  std::lock_guard lock(d->mutex);
  d->inputSize = inputSize;
  return 0;
}

// The same records the serial backends refuse (sizes, stop bits that do not fit, codes out of
// range, no speed, equal Xon/Xoff characters).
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

std::string Speed(std::uint32_t baud) {
  return std::string{static_cast<char>(baud >> 24), static_cast<char>(baud >> 16),
                     static_cast<char>(baud >> 8), static_cast<char>(baud)};
}

AnsiString SpeedText(const std::string& value) {
  if (value.size() != 4) return "?";
  std::uint32_t baud = 0;
  for (const char c : value) baud = (baud << 8) | static_cast<std::uint8_t>(c);
  return std::to_string(baud);
}

AnsiString ParityText(std::uint8_t code) {
  static const char* const kNames[] = {"?", "none", "odd", "even", "mark", "space"};
  return code <= 5 ? kNames[code] : "?";
}

AnsiString StopText(std::uint8_t code) {
  return code == tn::kStopOne          ? "1"
         : code == tn::kStopTwo        ? "2"
         : code == tn::kStopOneAndHalf ? "1.5"
                                       : "?";
}

AnsiString ControlText(int group, std::uint8_t value) {
  if (group == kFlowGroup) {
    return value == tn::kFlowNone       ? "none"
           : value == tn::kFlowXonXoff  ? "XON/XOFF"
           : value == tn::kFlowHardware ? "hardware"
                                        : "?";
  }
  const std::uint8_t on = group == kBreakGroup ? tn::kBreakOn
                          : group == kDtrGroup ? tn::kDtrOn
                                               : tn::kRtsOn;
  return value == on ? "on" : "off";
}

AnsiString ValueText(int command, const std::string& value) {
  if (command == tn::kSetBaudRate) return SpeedText(value);
  if (value.size() != 1) return "?";
  const auto code = static_cast<std::uint8_t>(value[0]);
  if (command == tn::kSetDataSize) return std::to_string(code);
  if (command == tn::kSetParity) return ParityText(code);
  return StopText(code);
}

int NetPlatformImpl::SetComPort(Device& d, const DCB& dcb) {
  static const std::uint8_t kParity[] = {tn::kParityNone, tn::kParityOdd, tn::kParityEven,
                                         tn::kParityMark, tn::kParitySpace};
  static const std::uint8_t kStop[] = {tn::kStopOne, tn::kStopOneAndHalf, tn::kStopTwo};
  struct Setting {
    int command;
    std::string value;
  };
  const Setting settings[] = {
      {tn::kSetBaudRate, Speed(dcb.BaudRate)},
      {tn::kSetDataSize, std::string(1, static_cast<char>(dcb.ByteSize))},
      {tn::kSetParity, std::string(1, static_cast<char>(kParity[dcb.Parity]))},
      {tn::kSetStopSize, std::string(1, static_cast<char>(kStop[dcb.StopBits]))},
  };
  std::array<std::uint8_t, kControlGroups> controls{};
  controls[kFlowGroup] = (dcb.fOutxCtsFlow || dcb.fRtsControl == 2) ? tn::kFlowHardware
                         : (dcb.fOutX || dcb.fInX)                  ? tn::kFlowXonXoff
                                                                    : tn::kFlowNone;
  controls[kBreakGroup] = tn::kBreakOff;
  controls[kDtrGroup] = dcb.fDtrControl != 0 ? tn::kDtrOn : tn::kDtrOff;
  // RTS handshake belongs to hardware flow control: the line is the server's then.
  controls[kRtsGroup] =
      dcb.fRtsControl == 2 ? 0 : (dcb.fRtsControl != 0 ? tn::kRtsOn : tn::kRtsOff);

  std::string commands;
  std::array<std::uint64_t, 16> answersBefore{};
  std::array<std::uint64_t, kControlGroups> controlsBefore{};
  std::array<bool, 16> asked{};
  std::array<bool, kControlGroups> askedControl{};
  {
    std::lock_guard lock(d.mutex);
    if (d.failure != 0) return d.failure;
    answersBefore = d.answers;
    controlsBefore = d.controlAnswers;
    for (const Setting& s : settings) {
      if (d.confirmed[s.command] == s.value) continue;
      asked[s.command] = true;
      commands += tn::ComPortCommand(static_cast<std::uint8_t>(s.command), s.value);
    }
    for (int g = 0; g < kControlGroups; ++g) {
      if (controls[g] == 0 || d.confirmedControl[g] == controls[g]) continue;
      askedControl[g] = true;
      commands +=
          tn::ComPortCommand(tn::kSetControl, std::string(1, static_cast<char>(controls[g])));
    }
  }
  if (commands.empty()) return 0;
  const std::uint64_t start = NowNs();
  const std::uint64_t answerDeadline = start + kAnswerWaitMs * 1'000'000ull;
  if (SendAll(d, commands, answerDeadline) != 0) {
    std::lock_guard lock(d.mutex);
    if (d.failure == 0) d.failure = netsocket::ClosedError();
    return d.failure;
  }
  std::unique_lock lock(d.mutex);
  const std::uint64_t controlDeadline =
      start + (d.controlSilent ? 0 : kControlWaitMs * 1'000'000ull);
  for (;;) {
    if (d.failure != 0) return d.failure;
    bool waiting = false;
    bool waitingSilent = false;
    for (const Setting& s : settings) {
      if (asked[s.command] && d.answers[s.command] == answersBefore[s.command]) waiting = true;
    }
    if (askedControl[kFlowGroup] && d.controlAnswers[kFlowGroup] == controlsBefore[kFlowGroup]) {
      waiting = true;
    }
    for (int g : {kBreakGroup, kDtrGroup, kRtsGroup}) {
      if (askedControl[g] && d.controlAnswers[g] == controlsBefore[g]) waitingSilent = true;
    }
    const std::uint64_t now = NowNs();
    if (waitingSilent && now >= controlDeadline) {
      waitingSilent = false;
      d.controlSilent = true;
    }
    if (!waiting && !waitingSilent) break;
    if (waiting && now >= answerDeadline) return netsocket::TimedOutError();
    const std::uint64_t until = waiting ? answerDeadline : controlDeadline;
    Pump(d, lock, until, kNoSignal);
  }
  // Every answer is compared with what was asked.
  static const char* const kSettingNames[] = {"", "speed", "data bits", "parity", "stop bits"};
  for (const Setting& s : settings) {
    if (!asked[s.command]) continue;
    const std::string& got = d.answer[s.command];
    if (got != s.value) {
      d.confirmed[s.command] = got;
      return Refuse(kSettingNames[s.command], ValueText(s.command, s.value),
                    ValueText(s.command, got));
    }
    d.confirmed[s.command] = s.value;
  }
  static const char* const kControlNames[] = {"flow control", "break", "DTR", "RTS"};
  for (int g = 0; g < kControlGroups; ++g) {
    if (!askedControl[g]) continue;
    if (d.controlAnswers[g] == controlsBefore[g]) {
      d.confirmedControl[g] = controls[g];  // no answer: taken as done
      continue;
    }
    d.confirmedControl[g] = g == kBreakGroup ? controls[g] : d.control[g];
    // A BREAK answer is not compared: ser2net answers every BREAK request on a line without a
    // break state (a pseudo-terminal) with BREAK ON.
    if (g != kBreakGroup && d.control[g] != controls[g]) {
      return Refuse(kControlNames[g], ControlText(g, controls[g]), ControlText(g, d.control[g]));
    }
  }
  return 0;
}

int NetPlatformImpl::SetLineSettings(Handle handle, const DCB& dcb) {
  auto d = Find(handle);
  if (!d) return BadHandleError();
  if (!ValidLineRecord(dcb)) return netsocket::InvalidError();
  {
    std::lock_guard lock(d->mutex);
    if (d->failure != 0) return d->failure;
    d->discardNull = dcb.fNull;
  }
  // A raw connection has no line settings: the adapter's own apply.
  return d->rfc2217 ? SetComPort(*d, dcb) : 0;
}

int NetPlatformImpl::SetTimeouts(Handle handle, const CommTimeouts& timeouts) {
  auto d = Find(handle);
  if (!d) return BadHandleError();
  std::lock_guard lock(d->mutex);
  d->timeouts = timeouts;
  return 0;
}

// ---- status ----

int NetPlatformImpl::GetModemStatus(Handle handle, std::uint32_t* status) {
  *status = 0;
  auto d = Find(handle);
  if (!d) return BadHandleError();
  std::lock_guard lock(d->mutex);
  if (d->modem & tn::kModemCts) *status |= MS_CTS_ON;
  if (d->modem & tn::kModemDsr) *status |= MS_DSR_ON;
  if (d->modem & tn::kModemRi) *status |= MS_RING_ON;
  if (d->modem & tn::kModemCd) *status |= MS_RLSD_ON;
  return 0;
}

int NetPlatformImpl::ClearLineErrors(Handle handle, LineStatus* status) {
  *status = LineStatus{};
  auto d = Find(handle);
  if (!d) return BadHandleError();
  std::lock_guard lock(d->mutex);
  status->Errors = d->lineErrors;
  status->InQueue = static_cast<std::uint32_t>(d->input.size());
  d->lineErrors = 0;
  return 0;
}

int NetPlatformImpl::Purge(Handle handle, std::uint32_t flags) {
  auto d = Find(handle);
  if (!d) return BadHandleError();
  std::uint8_t purge = 0;
  {
    std::lock_guard lock(d->mutex);
    if (flags & (PURGE_TXABORT | PURGE_RXABORT)) {
      ++d->generation;
      netsocket::RaiseWake(d->wake);
      d->changed.notify_all();
    }
    if (flags & PURGE_RXCLEAR) {
      d->input.clear();
      d->rx80Reported = false;
      purge |= tn::kPurgeReceive;
    }
    // Only what a stopped or timed-out write left behind is discarded at the adapter: the bytes
    // of completed writes are on their way to the sign.
    if ((flags & PURGE_TXCLEAR) && d->outputLeftBehind) {
      d->outputLeftBehind = false;
      purge |= tn::kPurgeTransmit;
    }
    if (d->failure != 0 || d->closed) purge = 0;  // nothing left to purge over there
  }
  if (purge != 0 && d->rfc2217) {
    // The answer is not waited for: a purge changes nothing the caller looks at afterwards.
    const std::string command =
        tn::ComPortCommand(tn::kPurgeData, std::string(1, static_cast<char>(purge)));
    if (SendAll(*d, command, NowNs() + kAnswerWaitMs * 1'000'000ull) != 0) {
      std::lock_guard lock(d->mutex);
      if (d->failure == 0) d->failure = netsocket::ClosedError();
    }
  }
  return 0;
}

// ---- events ----

int NetPlatformImpl::SetEventMask(Handle handle, std::uint32_t mask) {
  auto d = Find(handle);
  if (!d) return BadHandleError();
  std::lock_guard lock(d->mutex);
  d->eventMask = mask;
  d->events = 0;  // bytes already queued are not new
  netsocket::RaiseWake(d->wake);
  d->changed.notify_all();
  return 0;
}

int NetPlatformImpl::GetEventMask(Handle handle, std::uint32_t* mask) {
  *mask = 0;
  auto d = Find(handle);
  if (!d) return BadHandleError();
  std::lock_guard lock(d->mutex);
  *mask = d->eventMask;
  return 0;
}

WaitOutcome NetPlatformImpl::WaitEvent(Handle handle, Signal stop, std::uint32_t* events) {
  *events = 0;
  auto d = Find(handle);
  if (!d) return WaitOutcome::Failed;
  std::unique_lock lock(d->mutex);
  for (;;) {
    if (netsocket::SignalIsSet(stop)) return WaitOutcome::Stopped;
    const std::uint32_t found = d->events & d->eventMask;
    if (found != 0) {
      d->events &= ~found;
      *events = found;
      return WaitOutcome::Events;
    }
    if (d->failure != 0 || d->closed) return WaitOutcome::Failed;
    if (Pump(*d, lock, 0, stop) == PumpResult::Stopped) return WaitOutcome::Stopped;
  }
}

// ---- transfers ----

bool Aborted(Device& d, const Transfer& t) {
  std::lock_guard lock(d.mutex);
  return t.Generation != d.generation;
}

int NetPlatformImpl::StartWrite(Handle handle, const char* bytes, std::size_t count,
                                Transfer* transfer, std::size_t* doneNow) {
  *doneNow = 0;
  auto d = Find(handle);
  if (!d) return BadHandleError();
  *transfer = Transfer{};
  transfer->Write = true;
  transfer->Source = bytes;
  transfer->Count = count;
  transfer->StartedNs = NowNs();
  {
    std::lock_guard lock(d->mutex);
    if (d->closed) return BadHandleError();
    transfer->Generation = d->generation;
  }
  if (count == 0) return 0;
  PeekNow(*d);
  auto t = std::make_shared<NetTransfer>();
  t->device = d;
  if (d->rfc2217) {
    tn::AppendEscaped(bytes, count, &t->wire);
  } else {
    t->wire.assign(bytes, count);
  }
  transfer->Pending = true;
  transfer->Device = t;
  // The first attempt happens here: a write the socket takes whole completes at once.
  const int error = AwaitWrite(*d, *t, transfer, false);
  if (error != 0) {
    transfer->Pending = false;
    transfer->Device.reset();
    return error;
  }
  if (t->sent == t->wire.size()) {
    transfer->Pending = false;
    transfer->Device.reset();
    *doneNow = transfer->Done;
  }
  return 0;
}

// Sends what the socket takes, waiting for it (mayWait) within the write's deadline; the data count
// done is kept in transfer->Done.
int NetPlatformImpl::AwaitWrite(Device& d, NetTransfer& t, Transfer* transfer, bool mayWait) {
  std::uint64_t budgetMs;
  {
    std::lock_guard lock(d.mutex);
    if (d.failure != 0) return d.failure;
    budgetMs =
        static_cast<std::uint64_t>(d.timeouts.WriteTotalTimeoutMultiplier) * transfer->Count +
        d.timeouts.WriteTotalTimeoutConstant;
  }
  const std::uint64_t deadline = budgetMs == 0 ? 0 : transfer->StartedNs + budgetMs * 1'000'000ull;
  for (;;) {
    if (Aborted(d, *transfer)) {
      std::lock_guard lock(d.mutex);
      d.outputLeftBehind = true;
      return netsocket::CancelledError();
    }
    int error = 0;
    {
      std::lock_guard lock(d.sendMutex);
      std::size_t n = 0;
      error = SendNow(d, t.wire.data() + t.sent, t.wire.size() - t.sent, &n);
      // The data bytes that went out; a doubled 0xFF is never split: when only its first half
      // went, the second is owed and goes before anything else.
      const std::size_t end = t.sent + n;
      std::size_t i = t.sent;
      while (i < end) {
        if (d.rfc2217 && static_cast<std::uint8_t>(t.wire[i]) == tn::kIac) {
          if (i + 1 >= end) d.owed.push_back(t.wire[i + 1]);
          i += 2;
        } else {
          ++i;
        }
        ++transfer->Done;
      }
      t.sent = i;
    }
    if (error != 0) {
      std::lock_guard lock(d.mutex);
      d.outputLeftBehind = true;
      if (d.failure == 0) d.failure = netsocket::ClosedError();
      return d.failure;
    }
    if (t.sent == t.wire.size()) {
      std::lock_guard lock(d.mutex);
      if (d.eventMask & EV_TXEMPTY) {
        d.events |= EV_TXEMPTY;
        netsocket::RaiseWake(d.wake);
        d.changed.notify_all();
      }
      return 0;
    }
    if (!mayWait) return 0;  // pending: AwaitTransfer goes on
    if (deadline != 0 && NowNs() >= deadline) {
      std::lock_guard lock(d.mutex);
      d.outputLeftBehind = true;
      return 0;
    }
    int slice = kWriteSliceMs;
    if (deadline != 0) slice = std::max(1, std::min(slice, MsUntil(deadline)));
    netsocket::WaitWritable(d.socket, slice);
  }
}

int NetPlatformImpl::StartRead(Handle handle, char* buffer, std::size_t count, Transfer* transfer,
                               std::size_t* doneNow) {
  *doneNow = 0;
  auto d = Find(handle);
  if (!d) return BadHandleError();
  *transfer = Transfer{};
  transfer->Write = false;
  transfer->Target = buffer;
  transfer->Count = count;
  transfer->StartedNs = NowNs();
  CommTimeouts timeouts;
  {
    std::lock_guard lock(d->mutex);
    if (d->closed) return BadHandleError();
    transfer->Generation = d->generation;
    timeouts = d->timeouts;
  }
  auto t = std::make_shared<NetTransfer>();
  t->device = d;
  transfer->Device = t;
  transfer->Pending = true;
  if (const int e = AwaitRead(*d, transfer, false)) return e;
  const bool immediate = timeouts.ReadIntervalTimeout == kMaxTimeout &&
                         timeouts.ReadTotalTimeoutMultiplier == 0 &&
                         timeouts.ReadTotalTimeoutConstant == 0;
  if (immediate || transfer->Done == count) {
    transfer->Pending = false;
    transfer->Device.reset();
    *doneNow = transfer->Done;
  }
  return 0;
}

// Takes input by the read timeouts, as the serial backends do: StartRead takes what is there,
// AwaitTransfer waits for the rest.
int NetPlatformImpl::AwaitRead(Device& d, Transfer* t, bool mayWait) {
  std::unique_lock lock(d.mutex);
  const CommTimeouts to = d.timeouts;
  const bool immediate = to.ReadIntervalTimeout == kMaxTimeout &&
                         to.ReadTotalTimeoutMultiplier == 0 && to.ReadTotalTimeoutConstant == 0;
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
  const std::uint64_t deadline = totalMs == 0 ? 0 : t->StartedNs + totalMs * 1'000'000ull;
  const bool interval = !immediate && !firstByte && to.ReadIntervalTimeout != 0 &&
                        to.ReadIntervalTimeout != kMaxTimeout;
  std::uint64_t lastByteNs = 0;
  for (;;) {
    if (t->Generation != d.generation) return netsocket::CancelledError();
    if (t->Done < t->Count && !d.input.empty()) {
      const std::size_t n = std::min(t->Count - t->Done, d.input.size());
      std::memcpy(t->Target + t->Done, d.input.data(), n);
      d.input.erase(0, n);
      if (d.input.size() * 10 < static_cast<std::size_t>(std::max(d.inputSize, 0)) * 8) {
        d.rx80Reported = false;
      }
      t->Done += n;
      lastByteNs = NowNs();
      d.changed.notify_all();  // a reader held back by a full queue may go on
    }
    if (t->Done == t->Count || immediate || !mayWait) return 0;
    if (firstByte && t->Done > 0) return 0;
    if (d.failure != 0) return t->Done > 0 ? 0 : d.failure;
    std::uint64_t until = deadline;
    if (interval && t->Done > 0) {
      const std::uint64_t intervalEnd = lastByteNs + to.ReadIntervalTimeout * 1'000'000ull;
      until = until == 0 ? intervalEnd : std::min(until, intervalEnd);
    }
    if (until != 0 && NowNs() >= until) return 0;
    Pump(d, lock, until, kNoSignal);
  }
}

int NetPlatformImpl::AwaitTransfer(Handle, Transfer* transfer, std::size_t* transferred) {
  *transferred = transfer->Done;
  if (!transfer->Pending) return 0;
  auto t = std::static_pointer_cast<NetTransfer>(transfer->Device);
  const int error = transfer->Write ? AwaitWrite(*t->device, *t, transfer, true)
                                    : AwaitRead(*t->device, transfer, true);
  transfer->Pending = false;
  transfer->Device.reset();
  *transferred = transfer->Done;
  return error;
}

}  // namespace

Platform& NetworkPlatform() {
  static NetPlatformImpl platform;
  return platform;
}

void AbortNetworkOpens() { g_openAborts.fetch_add(1); }

void SetNetworkOpenPump(std::function<void()> pump) { g_openPump = std::move(pump); }

TSettingRefusal TakeSettingRefusal(int systemError) {
  if (t_refusal.SystemError == 0 || t_refusal.SystemError != systemError) {
    t_refusal = TSettingRefusal{};
    return TSettingRefusal{};
  }
  TSettingRefusal taken = t_refusal;
  t_refusal = TSettingRefusal{};
  return taken;
}

}  // namespace serial
