// The component: construction, settings of the component itself, opening and closing, the device
// queries, the handler slots and the listeners.
#include "serial/CPort.h"

#include <algorithm>
#include <utility>

#include "serial/comthread.h"
#include "support/mainthread.h"

namespace {

// Indexed by the ordinal of TBaudRate: ordinal 7 gives 9600 and ordinal 13 gives 115200. Entry 0
// is never read by BaudRateSpeed.
constexpr int kSpeeds[] = {0,     110,   300,   600,   1200,  2400,   4800,   9600,
                           14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};

// Position e holds the platform bit of the TComEvent with ordinal e. EventsToMask and MaskToEvents
// walk the same ten positions, so a mask bit outside these ten is dropped on the way back.
constexpr std::uint32_t kEventBits[] = {
    serial::EV_RXCHAR, serial::EV_TXEMPTY, serial::EV_RXFLAG, serial::EV_RING, serial::EV_BREAK,
    serial::EV_CTS,    serial::EV_DSR,     serial::EV_ERR,    serial::EV_RLSD, serial::EV_RX80FULL};

}  // namespace

int BaudRateSpeed(TBaudRate rate) {
  const int index = static_cast<int>(rate);
  return (index > 0 && index < 16) ? kSpeeds[index] : 0;
}

std::uint32_t EventsToMask(TComEvents events) {
  std::uint32_t mask = 0;
  for (int e = 0; e < 10; ++e) {
    if (events.Contains(static_cast<TComEvent>(e))) mask |= kEventBits[e];
  }
  return mask;
}

TComEvents MaskToEvents(std::uint32_t mask) {
  TComEvents events;
  for (int e = 0; e < 10; ++e) {
    if ((mask & kEventBits[e]) != 0) events.Include(static_cast<TComEvent>(e));
  }
  return events;
}

// The target of window delivery: exists while the port is open with smWindowSync. Posted
// deliveries hold it weakly, so those still queued after the close do nothing.
struct TCustomComPort::NotifyTarget {
  // Port is a plain pointer. NotifyWindow_ is reset in StopWatching, after a failed open and in
  // the destructor, so a queued delivery that locks its weak pointer afterwards does not reach the
  // port.
  explicit NotifyTarget(TCustomComPort* port) : Port(port) {}
  TCustomComPort* Port;
};

// Holds the line settings that BeginUpdate copies, so that EndUpdate can put them back when the
// device refuses the batched settings. The input buffer size, which BuildDCB also reads, is not
// part of it.
struct TCustomComPort::LineSnapshot {
  explicit LineSnapshot(TCustomComPort* port) : Parity(port), FlowControl(port) {}
  TBaudRate BaudRate = br9600;
  int CustomBaudRate = 0;
  TStopBits StopBits = sbOneStopBit;
  TDataBits DataBits = dbEight;
  bool DiscardNull = false;
  unsigned char EventChar = 0;
  TComParity Parity;
  TComFlowControl FlowControl;
};

TCustomComPort::TCustomComPort(serial::Platform* platform)
    : Platform_(platform != nullptr ? platform : &serial::DefaultPlatform()) {
  Parity_ = std::make_unique<TComParity>(this);
  FlowControl_ = std::make_unique<TComFlowControl>(this);
  Timeouts_ = std::make_unique<TComTimeouts>(this);
  Buffer_ = std::make_unique<TComBuffer>(this);
}

TCustomComPort::~TCustomComPort() {
  try {
    ClosePort();
  } catch (...) {
    // The close failed half-way (a handler or the abort raised): release what is left.
  }
  // After a close that raised part-way, Connected_ is still true. The watch thread and the
  // delivery target go before the handle is closed, and the exchange keeps a handle that
  // CloseDevice already closed from being closed twice.
  if (Connected_) {
    WatchThread_.reset();
    WatchThreadRunning_ = false;
    NotifyWindow_.reset();
    const serial::Handle handle = DeviceHandle_.exchange(serial::kNoHandle);
    if (handle != serial::kNoHandle) Platform_->Close(handle);
    Connected_ = false;
  }
  Buffer_.reset();
  FlowControl_.reset();
  Timeouts_.reset();
  Parity_.reset();
}

// ---- lifecycle ----

void TCustomComPort::OpenPort() {
  // An open port is left alone. OnBeforeOpen runs before the device opens, so a handler that
  // raises leaves nothing open.
  if (Connected_) return;
  FireBeforeOpen();
  OpenDevice();
  // Connected_ is true while ConfigureDevice sends the settings. Configuring_ makes
  // ApplyLineSettings send at once, even inside BeginUpdate/EndUpdate.
  Connected_ = true;
  try {
    Configuring_ = true;
    ConfigureDevice();
    Configuring_ = false;
    // With no events chosen, no watch thread is started. For smWindowSync the delivery target
    // exists before the thread that posts to it.
    if (Events_.Empty()) {
      WatchThreadRunning_ = false;
    } else {
      if (SyncMethod_ == smWindowSync) NotifyWindow_ = std::make_shared<NotifyTarget>(this);
      WatchThread_ = std::make_unique<TComThread>(this);
      WatchThreadRunning_ = true;
    }
  } catch (...) {
    // Any failure after the device opened closes it again and rethrows; listeners and OnAfterOpen
    // are not told of the open.
    Configuring_ = false;
    NotifyWindow_.reset();
    CloseDevice();
    Connected_ = false;
    throw;
  }
  // After a successful open come the listeners' OnConn, then OnAfterOpen, then CTS, DSR and RLSD
  // in turn. Each signal comes from a fresh modem-status read and reaches the listeners before the
  // port's own handler. A failed read raises EComPort 11 with the port left open.
  ForEachListener([this](TComLink& l) {
    if (l.OnConn) l.OnConn(this, true);
  });
  FireAfterOpen();
  const bool cts = ReadModemSignals().Contains(msCTS);
  ForEachListener([&](TComLink& l) {
    if (l.OnCTSChange) l.OnCTSChange(this, cts);
  });
  FireCTSChange(cts);
  const bool dsr = ReadModemSignals().Contains(msDSR);
  ForEachListener([&](TComLink& l) {
    if (l.OnDSRChange) l.OnDSRChange(this, dsr);
  });
  FireDSRChange(dsr);
  const bool rlsd = ReadModemSignals().Contains(msRLSD);
  ForEachListener([&](TComLink& l) {
    if (l.OnRLSDChange) l.OnRLSDChange(this, rlsd);
  });
  FireRLSDChange(rlsd);
}

void TCustomComPort::ClosePort() {
  if (!Connected_) return;
  // The close runs in this order: signals reported off (listeners, then the port's handlers),
  // OnBeforeClose, pending work aborted, watch thread stopped, device closed. OnConn(false) and
  // OnAfterClose then see a port already marked closed.
  NotifySignals(false, false, false);
  FireCTSChange(false);
  FireDSRChange(false);
  FireRLSDChange(false);
  FireBeforeClose();
  AbortPending();
  StopWatching();
  CloseDevice();
  Connected_ = false;
  ForEachListener([this](TComLink& l) {
    if (l.OnConn) l.OnConn(this, false);
  });
  FireAfterClose();
}

bool TCustomComPort::WatchEnded() const {
  return Connected_ && WatchThreadRunning_ && WatchThread_ && WatchThread_->Finished();
}

void TCustomComPort::StopWatching() {
  if (!WatchThreadRunning_) return;
  WatchThread_.reset();
  WatchThreadRunning_ = false;
  // Only smWindowSync creates the target, and SyncMethod cannot change while open outside loading,
  // so the other methods have none to release.
  if (SyncMethod_ == smWindowSync) NotifyWindow_.reset();
}

void TCustomComPort::SetConnected(bool value) {
  if (value == Connected_) return;
  // While loading, only the flag is recorded; FinishLoading opens the device.
  if (Loading_) {
    Connected_ = value;
    return;
  }
  if (value) {
    OpenPort();
  } else {
    ClosePort();
  }
}

void TCustomComPort::BeginLoading() { Loading_ = true; }

void TCustomComPort::FinishLoading() {
  Loading_ = false;
  if (!Connected_) return;
  // Cleared so that OpenPort does not return at once on its Connected_ check. An open failure is
  // reported through mainthread::ReportUnhandled instead of being raised, and leaves the port
  // closed.
  Connected_ = false;
  try {
    OpenPort();
  } catch (...) {
    mainthread::ReportUnhandled(std::current_exception());
  }
}

void TCustomComPort::OpenDevice() {
  serial::Handle handle = serial::kNoHandle;
  const int error = Platform_->Open(Port_, &handle);
  // EComPort 1 carries the platform error; the handle is stored only on success.
  if (error != 0) throw EComPort(1, error);
  DeviceHandle_ = handle;
}

void TCustomComPort::CloseDevice() {
  // The exchange turns a second call into a no-op, so each handle is closed once.
  const serial::Handle handle = DeviceHandle_.exchange(serial::kNoHandle);
  if (handle != serial::kNoHandle) Platform_->Close(handle);
}

void TCustomComPort::ConfigureDevice() {
  // Queue sizes go first, then line settings, then timeouts. The first failure raises, and the
  // later ones are not sent.
  ApplyQueueSizes();
  ApplyLineSettings();
  ApplyTimeoutSettings();
}

// ---- settings ----

template <typename T>
void TCustomComPort::ChangeLine(T& field, T value) {
  // An equal value sends nothing. A new one is stored first, then sent, or held for EndUpdate.
  if (value == field) return;
  field = value;
  ApplyLineSettings();
}

void TCustomComPort::SetBaudRate(TBaudRate value) { ChangeLine(BaudRate_, value); }
void TCustomComPort::SetCustomBaudRate(int value) { ChangeLine(CustomBaudRate_, value); }
void TCustomComPort::SetStopBits(TStopBits value) { ChangeLine(StopBits_, value); }
void TCustomComPort::SetDataBits(TDataBits value) { ChangeLine(DataBits_, value); }
void TCustomComPort::SetDiscardNull(bool value) { ChangeLine(DiscardNull_, value); }
void TCustomComPort::SetEventChar(unsigned char value) { ChangeLine(EventChar_, value); }

void TCustomComPort::SetPort(const AnsiString& value) {
  if (value == Port_) return;
  Port_ = value;
  // Changing the port of an open port closes it and reopens it on the new name. If the reopen
  // fails, the port stays closed.
  if (Connected_ && !Loading_) {
    ClosePort();
    OpenPort();
  }
}

// OpenPort decides from Events_ whether a watch thread runs, so a change made while open takes
// effect at the next open.
void TCustomComPort::SetEvents(TComEvents value) { Events_ = value; }

void TCustomComPort::SetSyncMethod(TSyncMethod value) {
  if (value == SyncMethod_) return;
  if (Connected_ && !Loading_) throw EComPort(14);
  SyncMethod_ = value;
}

void TCustomComPort::SetBuffer(const TComBuffer& value) {
  // The new values are kept even when sending them raises.
  Buffer_->Assign(value);
  ApplyQueueSizes();
}

void TCustomComPort::SetParity(const TComParity& value) {
  Parity_->Assign(value);
  ApplyLineSettings();
}

void TCustomComPort::SetTimeouts(const TComTimeouts& value) {
  Timeouts_->Assign(value);
  ApplyTimeoutSettings();
}

void TCustomComPort::SetFlowControl(const TComFlowControl& value) {
  FlowControl_->Assign(value);
  ApplyLineSettings();
}

serial::DCB TCustomComPort::BuildDCB() const {
  serial::DCB dcb;
  dcb.DCBlength = 28;
  dcb.BaudRate = static_cast<std::uint32_t>(BaudRate_ == brCustom ? CustomBaudRate_
                                                                  : BaudRateSpeed(BaudRate_));
  dcb.fBinary = true;
  dcb.fParity = Parity_->Check();
  dcb.fOutxCtsFlow = FlowControl_->OutCTSFlow();
  dcb.fOutxDsrFlow = FlowControl_->OutDSRFlow();
  dcb.fDtrControl = static_cast<std::uint8_t>(FlowControl_->ControlDTR());
  dcb.fDsrSensitivity = FlowControl_->DSRSensitivity();
  dcb.fTXContinueOnXoff = FlowControl_->TxContinueOnXoff();
  dcb.fOutX = FlowControl_->XonXoffOut();
  dcb.fInX = FlowControl_->XonXoffIn();
  dcb.fErrorChar = Parity_->Check() && Parity_->Replace();
  dcb.fNull = DiscardNull_;
  dcb.fRtsControl = static_cast<std::uint8_t>(FlowControl_->ControlRTS());
  dcb.fAbortOnError = false;
  // XonLim and XoffLim are both a quarter of the input buffer size: 4096 gives 1024.
  dcb.XonLim = static_cast<std::uint16_t>(Buffer_->InputSize() / 4);
  dcb.XoffLim = dcb.XonLim;
  // The byte size is 5 plus the ordinal of DataBits: ordinal 3 gives 8 bits.
  dcb.ByteSize = static_cast<std::uint8_t>(5 + static_cast<int>(DataBits_));
  dcb.Parity = static_cast<std::uint8_t>(Parity_->Bits());
  dcb.StopBits = static_cast<std::uint8_t>(StopBits_);
  dcb.XonChar = static_cast<char>(FlowControl_->XonChar());
  dcb.XoffChar = static_cast<char>(FlowControl_->XoffChar());
  // A replacement character is sent only when parity checking and replacement are both on;
  // otherwise it is 0.
  dcb.ErrorChar = dcb.fErrorChar ? static_cast<char>(Parity_->ReplaceChar()) : 0;
  dcb.EofChar = 0;
  dcb.EvtChar = static_cast<char>(EventChar_);
  return dcb;
}

serial::CommTimeouts TCustomComPort::BuildTimeouts() const {
  serial::CommTimeouts t;
  t.ReadIntervalTimeout = static_cast<std::uint32_t>(Timeouts_->ReadInterval());
  t.ReadTotalTimeoutMultiplier = static_cast<std::uint32_t>(Timeouts_->ReadTotalMultiplier());
  t.ReadTotalTimeoutConstant = static_cast<std::uint32_t>(Timeouts_->ReadTotalConstant());
  t.WriteTotalTimeoutMultiplier = static_cast<std::uint32_t>(Timeouts_->WriteTotalMultiplier());
  t.WriteTotalTimeoutConstant = static_cast<std::uint32_t>(Timeouts_->WriteTotalConstant());
  return t;
}

void TCustomComPort::BeginUpdate() {
  // Nested calls only count. The outermost one clears the pending flag and copies the line
  // settings.
  if (UpdateCount_++ > 0) return;
  LinePending_ = false;
  auto saved = std::make_unique<LineSnapshot>(this);
  saved->BaudRate = BaudRate_;
  saved->CustomBaudRate = CustomBaudRate_;
  saved->StopBits = StopBits_;
  saved->DataBits = DataBits_;
  saved->DiscardNull = DiscardNull_;
  saved->EventChar = EventChar_;
  saved->Parity.Assign(*Parity_);
  saved->FlowControl.Assign(*FlowControl_);
  UpdateStart_ = std::move(saved);
}

void TCustomComPort::EndUpdate() {
  // An unmatched call does nothing, and inner calls only count down. The snapshot is moved out
  // first, so it is released on every exit.
  if (UpdateCount_ == 0 || --UpdateCount_ > 0) return;
  const std::unique_ptr<LineSnapshot> saved = std::move(UpdateStart_);
  const bool pending = std::exchange(LinePending_, false);
  // Nothing is sent when no line setting changed since BeginUpdate or when CanApply is false.
  if (!pending || !CanApply()) return;
  const int error = Platform_->SetLineSettings(DeviceHandle_, BuildDCB());
  if (error == 0) return;
  // On refusal, the fields go back to their values at BeginUpdate before EComPort 7 is raised.
  RestoreLine(*saved);
  throw EComPort(7, error);
}

void TCustomComPort::RestoreLine(const LineSnapshot& saved) {
  BaudRate_ = saved.BaudRate;
  CustomBaudRate_ = saved.CustomBaudRate;
  StopBits_ = saved.StopBits;
  DataBits_ = saved.DataBits;
  DiscardNull_ = saved.DiscardNull;
  EventChar_ = saved.EventChar;
  Parity_->Assign(saved.Parity);
  FlowControl_->Assign(saved.FlowControl);
}

void TCustomComPort::ApplyLineSettings() {
  if (!CanApply()) return;
  // Inside BeginUpdate/EndUpdate a change is only marked. During ConfigureDevice it is sent at
  // once.
  if (UpdateCount_ > 0 && !Configuring_) {
    LinePending_ = true;  // sent once, by EndUpdate
    return;
  }
  const int error = Platform_->SetLineSettings(DeviceHandle_, BuildDCB());
  if (error != 0) throw EComPort(7, error);
}

void TCustomComPort::ApplyTimeoutSettings() {
  // Timeouts and queue sizes are never held back by BeginUpdate; each change is sent at once.
  if (!CanApply()) return;
  const int error = Platform_->SetTimeouts(DeviceHandle_, BuildTimeouts());
  if (error != 0) throw EComPort(8, error);
}

void TCustomComPort::ApplyQueueSizes() {
  if (!CanApply()) return;
  const int error =
      Platform_->SetupQueues(DeviceHandle_, Buffer_->InputSize(), Buffer_->OutputSize());
  if (error != 0) throw EComPort(9, error);
}

// ---- device queries ----

int TCustomComPort::PendingInputCount() {
  serial::LineStatus status;
  // This uses ClearLineErrors, the same call that TakeLineErrors uses, and drops the errors it
  // reports.
  const int error = Platform_->ClearLineErrors(DeviceHandle_, &status);
  if (error != 0) throw EComPort(10, error);
  return static_cast<int>(status.InQueue);
}

TComErrors TCustomComPort::TakeLineErrors() {
  serial::LineStatus status;
  const int error = Platform_->ClearLineErrors(DeviceHandle_, &status);
  if (error != 0) throw EComPort(10, error);
  TComErrors errors;
  const std::uint32_t e = status.Errors;
  if (e & serial::CE_FRAME) errors.Include(ceFrame);
  if ((e & serial::CE_RXPARITY) && Parity_->Check()) errors.Include(ceRxParity);
  if (e & serial::CE_OVERRUN) errors.Include(ceOverrun);
  if (e & serial::CE_RXOVER) errors.Include(ceRxOver);
  if (e & serial::CE_TXFULL) errors.Include(ceTxFull);
  if (e & serial::CE_BREAK) errors.Include(ceBreak);
  if (e & serial::CE_IOE) errors.Include(ceIO);
  if (e & serial::CE_MODE) errors.Include(ceMode);
  return errors;
}

TModemSignals TCustomComPort::ReadModemSignals() {
  std::uint32_t status = 0;
  const int error = Platform_->GetModemStatus(DeviceHandle_, &status);
  if (error != 0) throw EComPort(11, error);
  TModemSignals signals;
  if (status & serial::MS_CTS_ON) signals.Include(msCTS);
  if (status & serial::MS_DSR_ON) signals.Include(msDSR);
  if (status & serial::MS_RING_ON) signals.Include(msRing);
  if (status & serial::MS_RLSD_ON) signals.Include(msRLSD);
  return signals;
}

// ---- listeners ----

void TCustomComPort::AddListener(TComLink* link) {
  // A null link is ignored. A link added twice is called twice, and RemoveListener takes out every
  // copy.
  if (link == nullptr) return;
  Listeners_.push_back(link);
  if (link->OnRxBuf) HasDataListener_ = true;
}

void TCustomComPort::RemoveListener(TComLink* link) {
  Listeners_.erase(std::remove(Listeners_.begin(), Listeners_.end(), link), Listeners_.end());
  HasDataListener_ = std::any_of(Listeners_.begin(), Listeners_.end(),
                                 [](const TComLink* l) { return static_cast<bool>(l->OnRxBuf); });
}

void TCustomComPort::ForEachListener(const std::function<void(TComLink&)>& fn) {
  for (TComLink* link : Listeners_) fn(*link);
}

void TCustomComPort::NotifySignals(bool cts, bool dsr, bool rlsd) {
  // All CTS callbacks run first, then all DSR callbacks, then all RLSD callbacks.
  ForEachListener([&](TComLink& l) {
    if (l.OnCTSChange) l.OnCTSChange(this, cts);
  });
  ForEachListener([&](TComLink& l) {
    if (l.OnDSRChange) l.OnDSRChange(this, dsr);
  });
  ForEachListener([&](TComLink& l) {
    if (l.OnRLSDChange) l.OnRLSDChange(this, rlsd);
  });
}

// ---- handler slots ----

void TCustomComPort::FireAfterClose() {
  // Each Fire method calls its handler only when one is set, with this port as the sender.
  if (OnAfterClose) OnAfterClose(this);
}
void TCustomComPort::FireAfterOpen() {
  if (OnAfterOpen) OnAfterOpen(this);
}
void TCustomComPort::FireBeforeClose() {
  if (OnBeforeClose) OnBeforeClose(this);
}
void TCustomComPort::FireBeforeOpen() {
  if (OnBeforeOpen) OnBeforeOpen(this);
}
void TCustomComPort::FireRxChar(int count) {
  if (OnRxChar) OnRxChar(this, count);
}
void TCustomComPort::FireRxBuf(const char* buffer, int count) {
  if (OnRxBuf) OnRxBuf(this, buffer, count);
}
void TCustomComPort::FireTxEmpty() {
  if (OnTxEmpty) OnTxEmpty(this);
}
void TCustomComPort::FireBreak() {
  if (OnBreak) OnBreak(this);
}
void TCustomComPort::FireRing() {
  if (OnRing) OnRing(this);
}
void TCustomComPort::FireRxFlag() {
  if (OnRxFlag) OnRxFlag(this);
}
void TCustomComPort::FireCTSChange(bool onOff) {
  if (OnCTSChange) OnCTSChange(this, onOff);
}
void TCustomComPort::FireDSRChange(bool onOff) {
  if (OnDSRChange) OnDSRChange(this, onOff);
}
void TCustomComPort::FireError(TComErrors errors) {
  if (OnError) OnError(this, errors);
}
void TCustomComPort::FireRLSDChange(bool onOff) {
  if (OnRLSDChange) OnRLSDChange(this, onOff);
}
void TCustomComPort::FireRx80Full() {
  if (OnRx80Full) OnRx80Full(this);
}

// ---- window delivery ----

void TCustomComPort::PostNotify(unsigned code) {
  // The queued task holds only this weak copy. If it runs after NotifyWindow_ has been reset,
  // lock() fails and nothing is delivered; otherwise HandleNotifyMessage gets 1025 and the code.
  std::weak_ptr<NotifyTarget> target = NotifyWindow_;
  mainthread::Post([target, code] {
    if (auto live = target.lock()) live->Port->HandleNotifyMessage(1025, code);
  });
}
