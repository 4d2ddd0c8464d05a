// The watch thread and the component's event handlers.
#include "serial/comthread.h"

#include "support/mainthread.h"

TComThread::TComThread(TCustomComPort* owner) : OwnerPort(owner) {
  serial::Platform& platform = owner->Platform();
  // A failing signal creation throws before any event mask is set or thread started.
  int error = platform.CreateSignal(&StopSignal);
  if (error != 0) throw EComPort(1, error);
  // The mask's result is not examined: a device that refuses it simply reports no events.
  platform.SetEventMask(owner->DeviceHandle(), EventsToMask(owner->Events()));
  try {
    // The thread is started last, so OwnerPort and StopSignal, which Execute reads at once, are
    // already set.
    Thread_ = std::thread([this] { Execute(); });
  } catch (...) {
    // No destructor runs for a constructor that throws, so the mask is cleared and the signal
    // closed here before rethrowing.
    platform.SetEventMask(owner->DeviceHandle(), 0);
    platform.CloseSignal(StopSignal);
    throw;
  }
}

TComThread::~TComThread() {
  RequestStop();
  mainthread::JoinDraining(Thread_, Finished_);
  if (StopSignal != serial::kNoSignal) OwnerPort->Platform().CloseSignal(StopSignal);
}

void TComThread::RequestStop() {
  // Once the body has ended nobody waits on the signal, so setting it is skipped.
  if (Finished_.load()) return;
  OwnerPort->Platform().SetSignal(StopSignal);
}

std::exception_ptr TComThread::FatalException() const { return Fatal_; }

void TComThread::Execute() {
  serial::Platform& platform = OwnerPort->Platform();
  const serial::Handle handle = OwnerPort->DeviceHandle();
  try {
    for (;;) {
      std::uint32_t mask = 0;
      const serial::WaitOutcome outcome = platform.WaitEvent(handle, StopSignal, &mask);
      if (outcome == serial::WaitOutcome::Events) {
        LastEvents = MaskToEvents(mask);
        DispatchEvents();
      } else if (outcome != serial::WaitOutcome::Unreadable) {
        break;
      }
    }
  } catch (...) {
    // The exception is stored rather than rethrown, because one escaping a std::thread body calls
    // std::terminate.
    Fatal_ = std::current_exception();
  }
  // Reached on every exit, normal or thrown: events are masked off and both queues cleared before
  // Finished_ is published.
  platform.SetEventMask(handle, 0);
  platform.Purge(handle, serial::PURGE_TXCLEAR | serial::PURGE_RXCLEAR);
  Finished_ = true;
  // Finished_ is set only after the cleanup; Wake then rouses the main thread, which may be in
  // JoinDraining waiting for it.
  mainthread::Wake();
}

void TComThread::DispatchEvents() {
  switch (OwnerPort->SyncMethod()) {
    case smThreadSync:
      // The watch thread waits here until the main thread has run DeliverEvents, so LastEvents is
      // not overwritten by the next wait meanwhile.
      mainthread::Synchronize([this] { DeliverEvents(); });
      break;
    case smWindowSync:
      SendEventsToWindow();
      break;
    case smNone:
      DeliverEvents();
      break;
  }
}

namespace {
// The fixed delivery order with each event's window message code.
struct Delivery {
  TComEvent Event;
  unsigned Code;
  void (TCustomComPort::*Handler)();
};
// Handlers run in this order, not in bit order: a mask with evRxChar and evError calls HandleError
// first, then HandleRxChar; the codes match HandleNotifyMessage's cases.
const Delivery kOrder[] = {
    {evError, 128, &TCustomComPort::HandleError},
    {evRxChar, 1, &TCustomComPort::HandleRxChar},
    {evTxEmpty, 4, &TCustomComPort::HandleTxEmpty},
    {evBreak, 64, &TCustomComPort::HandleBreak},
    {evRing, 256, &TCustomComPort::HandleRing},
    {evCTS, 8, &TCustomComPort::HandleCTSChange},
    {evDSR, 16, &TCustomComPort::HandleDSRChange},
    {evRxFlag, 2, &TCustomComPort::HandleRxFlag},
    {evRLSD, 32, &TCustomComPort::HandleRLSDChange},
    {evRx80Full, 1024, &TCustomComPort::HandleRx80Full},
};
}  // namespace

void TComThread::DeliverEvents() {
  for (const Delivery& d : kOrder) {
    if (LastEvents.Contains(d.Event)) (OwnerPort->*d.Handler)();
  }
}

void TComThread::SendEventsToWindow() {
  for (const Delivery& d : kOrder) {
    // One posted code per set event, in table order: evRxChar together with evCTS posts 1, then 8.
    if (LastEvents.Contains(d.Event)) OwnerPort->PostNotify(d.Code);
  }
}

// ---- the component's handlers ----

void TCustomComPort::HandleNotifyMessage(unsigned message, unsigned code) {
  // Codes still queued when the port is no longer connected are dropped here.
  if (message != 1025 || !Connected_) return;
  switch (code) {
    case 1:
      HandleRxChar();
      break;
    case 2:
      HandleRxFlag();
      break;
    case 4:
      HandleTxEmpty();
      break;
    case 8:
      HandleCTSChange();
      break;
    case 16:
      HandleDSRChange();
      break;
    case 32:
      HandleRLSDChange();
      break;
    case 64:
      HandleBreak();
      break;
    case 128:
      HandleError();
      break;
    case 256:
      HandleRing();
      break;
    case 1024:
      HandleRx80Full();
      break;
    default:
      break;
  }
}

void TCustomComPort::HandleRxChar() {
  // n is read once and used for the receive status, the read size and the count event.
  int n = PendingInputCount();
  if (n > 0) {
    ForEachListener([this](TComLink& l) {
      if (l.OnRxStatus) l.OnRxStatus(this, true);
    });
  }
  if (n > 0 && (!ReportCountOnly_ || HasDataListener_)) {
    std::unique_ptr<char[]> buffer;
    int got = 0;
    // readOnce reads at most once: the first listener with OnRxBuf triggers the read and
    // FireRxBuf, and later listeners get the same buffer and got.
    auto readOnce = [&] {
      if (buffer) return;
      buffer = std::make_unique<char[]>(static_cast<std::size_t>(n));
      got = ReadBytes(buffer.get(), n);
      FireRxBuf(buffer.get(), got);
    };
    ForEachListener([&](TComLink& l) {
      if (!l.OnRxBuf) return;
      readOnce();
      l.OnRxBuf(this, buffer.get(), got);
    });
    // Without any OnRxBuf listener the bytes are still read and fired, unless ReportCountOnly_ is
    // set.
    if (!buffer && !ReportCountOnly_) readOnce();
    // A read consumes the count: with 5 pending and ReportCountOnly_ false no FireRxChar follows;
    // with ReportCountOnly_ set and no data listener, FireRxChar(5) fires.
    if (buffer) n = 0;
  }
  if (n > 0) FireRxChar(n);
}

void TCustomComPort::HandleRxFlag() {
  ForEachListener([this](TComLink& l) {
    if (l.OnRxFlag) l.OnRxFlag(this);
  });
  FireRxFlag();
}

void TCustomComPort::HandleTxEmpty() {
  ForEachListener([this](TComLink& l) {
    if (l.OnTxStatus) l.OnTxStatus(this, false);
  });
  ForEachListener([this](TComLink& l) {
    if (l.OnTxEmpty) l.OnTxEmpty(this);
  });
  FireTxEmpty();
}

void TCustomComPort::HandleBreak() { FireBreak(); }

void TCustomComPort::HandleRing() {
  ForEachListener([this](TComLink& l) {
    if (l.OnRing) l.OnRing(this);
  });
  FireRing();
}

void TCustomComPort::HandleCTSChange() {
  // The event only says CTS changed; the line's present state is read back so listeners receive on
  // or off.
  const bool on = ReadModemSignals().Contains(msCTS);
  ForEachListener([&](TComLink& l) {
    if (l.OnCTSChange) l.OnCTSChange(this, on);
  });
  FireCTSChange(on);
}

void TCustomComPort::HandleDSRChange() {
  const bool on = ReadModemSignals().Contains(msDSR);
  ForEachListener([&](TComLink& l) {
    if (l.OnDSRChange) l.OnDSRChange(this, on);
  });
  FireDSRChange(on);
}

void TCustomComPort::HandleRLSDChange() {
  const bool on = ReadModemSignals().Contains(msRLSD);
  ForEachListener([&](TComLink& l) {
    if (l.OnRLSDChange) l.OnRLSDChange(this, on);
  });
  FireRLSDChange(on);
}

void TCustomComPort::HandleError() {
  const TComErrors errors = TakeLineErrors();
  if (!errors.Empty()) FireError(errors);
}

void TCustomComPort::HandleRx80Full() { FireRx80Full(); }
