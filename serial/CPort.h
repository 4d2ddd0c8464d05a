#pragma once
// The serial port component: TCustomComPort / TComPort with its settings objects.
//
// How it works: the component holds the device name and line settings; setters store a changed
// value and call their apply step, which reaches the device only while the port is open and the
// component is not loading. OpenPort opens the device through the platform seam
// (serial/platform.h), configures it (queue sizes, line record, timeouts) and starts the event
// watch thread (serial/comthread.h). WriteText/ReadBytes block the calling thread until the
// transfer completes by the device's timeouts. Every failure raises EComPort; a failed operation
// leaves the stored settings as they were set and the device as it was (see each operation).
// The component has no locks: settings change on the user-interface thread; writes may come from
// any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "serial/EComPort.h"
#include "serial/platform.h"
#include "support/ansistring.h"

// A set of members of a small enumeration (ordinals 0..31).
template <typename E>
class EnumSet {
 public:
  constexpr EnumSet() = default;
  constexpr EnumSet(std::initializer_list<E> members) {
    for (E m : members) bits_ |= Bit(m);
  }
  static constexpr EnumSet FromBits(std::uint32_t bits) {
    EnumSet s;
    s.bits_ = bits;
    return s;
  }
  constexpr bool Contains(E m) const { return (bits_ & Bit(m)) != 0; }
  constexpr void Include(E m) { bits_ |= Bit(m); }
  constexpr void Exclude(E m) { bits_ &= ~Bit(m); }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr std::uint32_t Bits() const { return bits_; }
  constexpr bool operator==(const EnumSet&) const = default;
  constexpr EnumSet operator|(EnumSet o) const { return FromBits(bits_ | o.bits_); }

 private:
  static constexpr std::uint32_t Bit(E m) { return 1u << static_cast<unsigned>(m); }
  std::uint32_t bits_ = 0;
};

enum TBaudRate {
  brCustom = 0,
  br110 = 1,
  br300 = 2,
  br600 = 3,
  br1200 = 4,
  br2400 = 5,
  br4800 = 6,
  br9600 = 7,
  br14400 = 8,
  br19200 = 9,
  br38400 = 10,
  br56000 = 11,
  br57600 = 12,
  br115200 = 13,
  br128000 = 14,
  br256000 = 15,
};
enum TStopBits { sbOneStopBit = 0, sbOne5StopBits = 1, sbTwoStopBits = 2 };
enum TDataBits { dbFive = 0, dbSix = 1, dbSeven = 2, dbEight = 3 };
enum TParityBits { prNone = 0, prOdd = 1, prEven = 2, prMark = 3, prSpace = 4 };
enum TDTRFlowControl { dtrDisable = 0, dtrEnable = 1, dtrHandshake = 2 };
enum TRTSFlowControl { rtsDisable = 0, rtsEnable = 1, rtsHandshake = 2, rtsToggle = 3 };
enum TFlowControl { fcHardware = 0, fcSoftware = 1, fcNone = 2, fcCustom = 3 };
enum TComEvent {
  evRxChar = 0,
  evTxEmpty = 1,
  evRxFlag = 2,
  evRing = 3,
  evBreak = 4,
  evCTS = 5,
  evDSR = 6,
  evError = 7,
  evRLSD = 8,
  evRx80Full = 9,
};
using TComEvents = EnumSet<TComEvent>;
enum TComError {
  ceFrame = 0,
  ceRxParity = 1,
  ceOverrun = 2,
  ceBreak = 3,
  ceIO = 4,
  ceMode = 5,
  ceRxOver = 6,
  ceTxFull = 7,
};
using TComErrors = EnumSet<TComError>;
enum TSyncMethod { smThreadSync = 0, smWindowSync = 1, smNone = 2 };
enum TModemSignal { msCTS = 0, msDSR = 1, msRing = 2, msRLSD = 3 };
using TModemSignals = EnumSet<TModemSignal>;
enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// All ten events.
inline constexpr TComEvents kAllComEvents{evRxChar, evTxEmpty, evRxFlag, evRing, evBreak,
                                          evCTS,    evDSR,     evError,  evRLSD, evRx80Full};

// The speed in bit/s of a TBaudRate other than brCustom (0 for brCustom or a value outside).
int BaudRateSpeed(TBaudRate rate);
// The platform event bits of a set (all ten give 0x05FF) and back (other bits are ignored).
std::uint32_t EventsToMask(TComEvents events);
TComEvents MaskToEvents(std::uint32_t mask);

class TCustomComPort;
class TComThread;

// Handler slot types. Sender is always the component.
using TNotifyEvent = std::function<void(TCustomComPort* Sender)>;
using TRxCharEvent = std::function<void(TCustomComPort* Sender, int Count)>;
using TRxBufEvent = std::function<void(TCustomComPort* Sender, const char* Buffer, int Count)>;
using TComErrorEvent = std::function<void(TCustomComPort* Sender, TComErrors Errors)>;
using TComSignalEvent = std::function<void(TCustomComPort* Sender, bool OnOff)>;

// A listener linked to the component. Each callback is optional; an empty one is skipped.
struct TComLink {
  std::function<void(TCustomComPort*, bool)> OnConn;
  std::function<void(TCustomComPort*, bool)> OnCTSChange;
  std::function<void(TCustomComPort*, bool)> OnDSRChange;
  std::function<void(TCustomComPort*, bool)> OnRLSDChange;
  std::function<void(TCustomComPort*)> OnRing;
  std::function<void(TCustomComPort*)> OnTxEmpty;
  std::function<void(TCustomComPort*)> OnRxFlag;
  std::function<void(TCustomComPort*, const char*, int)> OnRxBuf;
  std::function<void(TCustomComPort*, const char*, int)> OnTxBuf;
  std::function<void(TCustomComPort*, bool)> OnTxStatus;
  std::function<void(TCustomComPort*, bool)> OnRxStatus;
};

// Queue sizes of the device.
class TComBuffer {
 public:
  explicit TComBuffer(TCustomComPort* owner) : ComPort(owner) {}
  TComBuffer(const TComBuffer&) = delete;
  TComBuffer& operator=(const TComBuffer&) = delete;

  int InputSize() const { return InputSize_; }
  int OutputSize() const { return OutputSize_; }
  // A changed value is stored (positive odd values lowered by one), then ApplyQueueSizes.
  void SetInputSize(int value);
  void SetOutputSize(int value);
  // Copies every field, no apply step.
  void Assign(const TComBuffer& source);

  TCustomComPort* ComPort;

 private:
  int InputSize_ = 1024;
  int OutputSize_ = 1024;
};

class TComParity {
 public:
  explicit TComParity(TCustomComPort* owner) : ComPort(owner) {}
  TComParity(const TComParity&) = delete;
  TComParity& operator=(const TComParity&) = delete;

  TParityBits Bits() const { return Bits_; }
  bool Check() const { return Check_; }
  bool Replace() const { return Replace_; }
  unsigned char ReplaceChar() const { return ReplaceChar_; }
  // A changed value is stored, then ApplyLineSettings.
  void SetBits(TParityBits value);
  void SetCheck(bool value);
  void SetReplace(bool value);
  void SetReplaceChar(unsigned char value);
  void Assign(const TComParity& source);

  TCustomComPort* ComPort;

 private:
  TParityBits Bits_ = prNone;
  bool Check_ = false;
  bool Replace_ = false;
  unsigned char ReplaceChar_ = 0;
};

class TComTimeouts {
 public:
  explicit TComTimeouts(TCustomComPort* owner) : ComPort(owner) {}
  TComTimeouts(const TComTimeouts&) = delete;
  TComTimeouts& operator=(const TComTimeouts&) = delete;

  int ReadInterval() const { return ReadInterval_; }
  int ReadTotalMultiplier() const { return ReadTotalMultiplier_; }
  int ReadTotalConstant() const { return ReadTotalConstant_; }
  int WriteTotalMultiplier() const { return WriteTotalMultiplier_; }
  int WriteTotalConstant() const { return WriteTotalConstant_; }
  // A changed value is stored, then ApplyTimeoutSettings.
  void SetReadInterval(int value);
  void SetReadTotalMultiplier(int value);
  void SetReadTotalConstant(int value);
  void SetWriteTotalMultiplier(int value);
  void SetWriteTotalConstant(int value);
  void Assign(const TComTimeouts& source);

  TCustomComPort* ComPort;

 private:
  void Change(int& field, int value);
  int ReadInterval_ = -1;
  int ReadTotalMultiplier_ = 0;
  int ReadTotalConstant_ = 0;
  int WriteTotalMultiplier_ = 100;
  int WriteTotalConstant_ = 1000;
};

class TComFlowControl {
 public:
  explicit TComFlowControl(TCustomComPort* owner) : ComPort(owner) {}
  TComFlowControl(const TComFlowControl&) = delete;
  TComFlowControl& operator=(const TComFlowControl&) = delete;

  bool OutCTSFlow() const { return OutCTSFlow_; }
  bool OutDSRFlow() const { return OutDSRFlow_; }
  TDTRFlowControl ControlDTR() const { return ControlDTR_; }
  TRTSFlowControl ControlRTS() const { return ControlRTS_; }
  bool XonXoffOut() const { return XonXoffOut_; }
  bool XonXoffIn() const { return XonXoffIn_; }
  bool DSRSensitivity() const { return DSRSensitivity_; }
  bool TxContinueOnXoff() const { return TxContinueOnXoff_; }
  unsigned char XonChar() const { return XonChar_; }
  unsigned char XoffChar() const { return XoffChar_; }
  // The derived view: fcHardware, fcSoftware, fcNone or fcCustom.
  TFlowControl FlowControl() const;

  // A changed value is stored, then ApplyLineSettings.
  void SetOutCTSFlow(bool value);
  void SetOutDSRFlow(bool value);
  void SetControlDTR(TDTRFlowControl value);
  void SetControlRTS(TRTSFlowControl value);
  void SetXonXoffOut(bool value);
  void SetXonXoffIn(bool value);
  void SetDSRSensitivity(bool value);
  void SetTxContinueOnXoff(bool value);
  void SetXonChar(unsigned char value);
  void SetXoffChar(unsigned char value);
  // Rewrites RTS control, CTS flow and both Xon/Xoff flags (fcCustom: nothing), then always
  // ApplyLineSettings once.
  void SetFlowControl(TFlowControl value);
  void Assign(const TComFlowControl& source);

  TCustomComPort* ComPort;

 private:
  template <typename T>
  void Change(T& field, T value);
  bool OutCTSFlow_ = false;
  bool OutDSRFlow_ = false;
  TDTRFlowControl ControlDTR_ = dtrDisable;
  TRTSFlowControl ControlRTS_ = rtsDisable;
  bool XonXoffOut_ = false;
  bool XonXoffIn_ = false;
  bool DSRSensitivity_ = false;
  bool TxContinueOnXoff_ = false;
  unsigned char XonChar_ = 17;
  unsigned char XoffChar_ = 19;
};

// One transfer of WriteText/ReadBytes, owned by the call that made it.
enum TOperationDirection { OpWrite = 0, OpRead = 1 };
struct PendingOperation {
  serial::Transfer Overlapped;
  TOperationDirection Direction = OpWrite;
  std::unique_ptr<char[]> SentCopy;
  int SentCopyLength = 0;
};
// A new record with every field cleared.
std::unique_ptr<PendingOperation> NewOperation();
// Releases the record and its copy, and clears the caller's reference.
void DisposeOperation(std::unique_ptr<PendingOperation>& op);
// Sets the direction and replaces the copy by count bytes of bytes.
void PrepareOperation(TOperationDirection direction, const char* bytes, int count,
                      PendingOperation* op);

class TCustomComPort {
 public:
  // platform: the backend to use; nullptr means serial::DefaultPlatform().
  explicit TCustomComPort(serial::Platform* platform = nullptr);
  // Closes an open port (with its handlers; a failure there is dropped), then releases all.
  virtual ~TCustomComPort();
  TCustomComPort(const TCustomComPort&) = delete;
  TCustomComPort& operator=(const TCustomComPort&) = delete;

  // ---- lifecycle ----
  // Opens, configures and starts watching. Raises EComPort 1 (open), 9, 7, 8 (configuration:
  // the device is closed again), 11 (signal report: the port stays open).
  void OpenPort();
  // Stops watching and closes. Raises EComPort 5 when the abort fails: the port stays open.
  void ClosePort();
  bool Connected() const { return Connected_; }
  // True when the port is open and its watch thread has ended by itself: the event wait failed,
  // as it does when the device hangs up or goes away. Call on the thread that opens and closes.
  bool WatchEnded() const;
  // During loading stores the flag; otherwise true opens and false closes.
  void SetConnected(bool value);
  // The loading phase: setters store only. FinishLoading opens the port when Connected was
  // stored as true; a failure goes to the main-thread queue's unhandled-exception handler.
  void BeginLoading();
  void FinishLoading();
  bool Loading() const { return Loading_; }

  // ---- settings ----
  TBaudRate BaudRate() const { return BaudRate_; }
  void SetBaudRate(TBaudRate value);
  int CustomBaudRate() const { return CustomBaudRate_; }
  void SetCustomBaudRate(int value);
  const AnsiString& Port() const { return Port_; }
  // Open port: store, close, open (a failed open leaves the port closed with the new name).
  void SetPort(const AnsiString& value);
  TStopBits StopBits() const { return StopBits_; }
  void SetStopBits(TStopBits value);
  TDataBits DataBits() const { return DataBits_; }
  void SetDataBits(TDataBits value);
  bool DiscardNull() const { return DiscardNull_; }
  void SetDiscardNull(bool value);
  unsigned char EventChar() const { return EventChar_; }
  void SetEventChar(unsigned char value);
  TComEvents Events() const { return Events_; }
  // Stored only; the device's event mask changes at the next OpenPort.
  void SetEvents(TComEvents value);
  TSyncMethod SyncMethod() const { return SyncMethod_; }
  // Raises EComPort 14 while open (value unchanged).
  void SetSyncMethod(TSyncMethod value);
  TThreadPriority WatchThreadPriority() const { return WatchThreadPriority_; }
  void SetWatchThreadPriority(TThreadPriority value) { WatchThreadPriority_ = value; }
  bool ReportCountOnly() const { return ReportCountOnly_; }
  void SetReportCountOnly(bool value) { ReportCountOnly_ = value; }

  // ---- several line settings as one change ----
  // Between BeginUpdate and EndUpdate (they nest) the line settings (speed, data bits, stop bits,
  // parity, flow control, DiscardNull, EventChar) are stored only; the outermost EndUpdate sends
  // them to an open port at once, so no mix of old and new fields (8 data bits with the old 1.5
  // stop bits) is ever asked of the device. When the device refuses them, every line setting
  // returns to what it was at BeginUpdate, the device keeps the settings it had, and EndUpdate
  // raises EComPort 7. An OpenPort during an update configures the device with the stored settings
  // as it opens. Other settings (port name, timeouts, queue sizes) apply as always.
  void BeginUpdate();
  void EndUpdate();

  TComBuffer& Buffer() { return *Buffer_; }
  TComParity& Parity() { return *Parity_; }
  TComTimeouts& Timeouts() { return *Timeouts_; }
  TComFlowControl& FlowControl() { return *FlowControl_; }
  const TComBuffer& Buffer() const { return *Buffer_; }
  const TComParity& Parity() const { return *Parity_; }
  const TComTimeouts& Timeouts() const { return *Timeouts_; }
  const TComFlowControl& FlowControl() const { return *FlowControl_; }
  // Whole-object assignment: copy all fields, then one apply step.
  void SetBuffer(const TComBuffer& value);
  void SetParity(const TComParity& value);
  void SetTimeouts(const TComTimeouts& value);
  void SetFlowControl(const TComFlowControl& value);

  // ---- device queries (EComPort 10, 11 on failure) ----
  int PendingInputCount();
  TModemSignals ReadModemSignals();
  TComErrors TakeLineErrors();

  // ---- transfers (serial/comtransfer.cpp) ----
  // Blocking write: returns the count written; a timeout returns the count so far without
  // error. Raises EComPort 2 (not open, device failure, aborted by ClosePort). Zero bytes are
  // written like any other byte; an empty text writes nothing and returns 0.
  int WriteText(const AnsiString& text);
  // Blocking read of up to count bytes by the read timeouts. Raises EComPort 3.
  int ReadBytes(char* buffer, int count);
  int StartWrite(const char* bytes, int count, PendingOperation* op);
  int StartWriteText(const AnsiString& text, PendingOperation* op);
  int StartRead(char* buffer, int count, PendingOperation* op);
  int AwaitOperation(PendingOperation* op);
  // Aborts every pending read and write of the device (their waiters raise 2 or 3).
  void AbortPending();

  // ---- listeners ----
  void AddListener(TComLink* link);
  void RemoveListener(TComLink* link);
  bool HasDataListener() const { return HasDataListener_; }

  // ---- handler slots ----
  TNotifyEvent OnAfterOpen, OnAfterClose, OnBeforeOpen, OnBeforeClose;
  TRxCharEvent OnRxChar;
  TRxBufEvent OnRxBuf;
  TNotifyEvent OnTxEmpty, OnBreak, OnRing, OnRxFlag, OnRx80Full;
  TComSignalEvent OnCTSChange, OnDSRChange, OnRLSDChange;
  TComErrorEvent OnError;

  // ---- event delivery (serial/comthread.cpp) ----
  void HandleRxChar();
  void HandleRxFlag();
  void HandleTxEmpty();
  void HandleBreak();
  void HandleRing();
  void HandleCTSChange();
  void HandleDSRChange();
  void HandleRLSDChange();
  void HandleError();
  void HandleRx80Full();
  // The window delivery of one event code (1025 with codes 1..1024); any other code does nothing.
  void HandleNotifyMessage(unsigned message, unsigned code);

  serial::Handle DeviceHandle() const { return DeviceHandle_; }
  serial::Platform& Platform() const { return *Platform_; }
  bool WatchThreadRunning() const { return WatchThreadRunning_; }

  // The line record built from the current settings (what ApplyLineSettings sends).
  serial::DCB BuildDCB() const;
  serial::CommTimeouts BuildTimeouts() const;

 protected:
  virtual void OpenDevice();
  virtual void CloseDevice();
  virtual void ConfigureDevice();
  virtual void FireAfterClose();
  virtual void FireAfterOpen();
  virtual void FireBeforeClose();
  virtual void FireBeforeOpen();
  virtual void FireRxChar(int count);
  virtual void FireRxBuf(const char* buffer, int count);
  virtual void FireTxEmpty();
  virtual void FireBreak();
  virtual void FireRing();
  virtual void FireRxFlag();
  virtual void FireCTSChange(bool onOff);
  virtual void FireDSRChange(bool onOff);
  virtual void FireError(TComErrors errors);
  virtual void FireRLSDChange(bool onOff);
  virtual void FireRx80Full();

 public:
  // The apply steps: nothing unless open and not loading. Raise EComPort 7, 8, 9.
  virtual void ApplyLineSettings();
  virtual void ApplyTimeoutSettings();
  virtual void ApplyQueueSizes();

 private:
  friend class TComThread;
  bool CanApply() const { return Connected_ && !Loading_; }
  // The line settings as they were at BeginUpdate.
  struct LineSnapshot;
  void RestoreLine(const LineSnapshot& saved);
  template <typename T>
  void ChangeLine(T& field, T value);
  void StopWatching();
  void ForEachListener(const std::function<void(TComLink&)>& fn);
  void NotifySignals(bool cts, bool dsr, bool rlsd);
  // Window delivery: one event code queued for the user-interface thread, no waiting.
  void PostNotify(unsigned code);

  serial::Platform* Platform_;
  std::unique_ptr<TComThread> WatchThread_;
  bool WatchThreadRunning_ = false;
  std::atomic<serial::Handle> DeviceHandle_{serial::kNoHandle};
  struct NotifyTarget;
  std::shared_ptr<NotifyTarget> NotifyWindow_;
  std::vector<TComLink*> Listeners_;
  bool ReportCountOnly_ = true;
  TThreadPriority WatchThreadPriority_ = tpNormal;
  bool HasDataListener_ = false;
  bool Loading_ = false;
  std::atomic<bool> Connected_{false};
  TBaudRate BaudRate_ = br9600;
  int CustomBaudRate_ = 9600;
  AnsiString Port_ = "COM1";
  TStopBits StopBits_ = sbOneStopBit;
  TDataBits DataBits_ = dbEight;
  bool DiscardNull_ = false;
  unsigned char EventChar_ = 0;
  TComEvents Events_ = kAllComEvents;
  std::unique_ptr<TComBuffer> Buffer_;
  std::unique_ptr<TComParity> Parity_;
  std::unique_ptr<TComTimeouts> Timeouts_;
  std::unique_ptr<TComFlowControl> FlowControl_;
  TSyncMethod SyncMethod_ = smThreadSync;
  int UpdateCount_ = 0;
  bool LinePending_ = false;  // a line setting changed during the update
  bool Configuring_ = false;  // OpenPort configures the device: applied at once
  std::unique_ptr<LineSnapshot> UpdateStart_;
};

// The component with its stored properties; it adds nothing else.
class TComPort : public TCustomComPort {
 public:
  using TCustomComPort::TCustomComPort;
};
