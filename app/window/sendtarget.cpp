#include "app/window/sendtarget.h"

#include <cerrno>

#include "app/commandsender.h"
#include "app/sendrecord.h"
#include "app/window/frmmain.h"
#include "app/window/rowedit.h"
#include "app/window/sendmonitor.h"
#include "app/window/sendstatus.h"
#include "serial/CPort.h"
#include "serial/EComPort.h"
#include "support/mainthread.h"
#include "support/precisesleep.h"
#include "support/textrules.h"

class TmainSendTarget : public TSendTarget {
 public:
  explicit TmainSendTarget(Tmain& window) : window_(window) {}

  AnsiString RowText(int row) override {
    if (!mainthread::IsMainThread()) return CopyOf(row);
    TRowEdit* edit = Row(row);
    return edit != nullptr ? edit->Bytes() : AnsiString();
  }

  // The box's change updates the worker's copy (Tmain::sendRows_) on the user-interface thread.
  void SetRowText(int row, const AnsiString& text) override {
    mainthread::Synchronize([&] {
      if (TRowEdit* edit = Row(row)) edit->SetBytes(text);
    });
  }

  int RowWidth() override {
    return mainthread::IsMainThread() ? window_.rowwidth_ : window_.sendRows_.Width;
  }

  TDisplayAddress Address() override {
    return mainthread::IsMainThread() ? window_.AddressOfBox() : window_.sendRows_.Address;
  }

  // A brace field's reason goes to the monitor, before the message box that ends the command.
  void CommandError(const AnsiString& reason) override {
    window_.PanelMonitor->Record({RecordClockMs(), false, AnsiString(), 0, reason});
  }

  // Every write and pause of a send passes here. The monitor hears of a write once it is done
  // (or has failed), so the record never delays the first byte; its time is when the write began.
  void WriteBytes(const AnsiString& bytes) override {
    EndIfStopped();
    // The device of the port has gone away (the port line says "lost"): no such device.
    if (window_.portLost_) throw EComPort(2, ENODEV);
    const std::int64_t began = RecordClockMs();
    TComPort& port = *window_.wk_comm_;
    auto op = NewOperation();
    try {
      port.StartWriteText(bytes, op.get());
      // A stop aborts the write that waits for the device (Tmain::AbortWrite); one that came
      // after the check above but before this write started has missed it, and is done here.
      if (window_.stopping_ && !mainthread::IsMainThread()) port.AbortPending();
      port.AwaitOperation(op.get());
    } catch (...) {
      DisposeOperation(op);
      window_.PanelMonitor->Record({began, false, bytes, 0});
      EndIfStopped();  // the write a stop aborted: the send ends silently
      throw;
    }
    DisposeOperation(op);
    window_.PanelMonitor->Record({began, false, bytes, 0});
  }

  void Pause(int milliseconds) override {
    if (mainthread::IsMainThread()) {
      RecordPause(milliseconds);
      precisesleep::SleepMs(milliseconds);
      return;
    }
    EndIfStopped();
    RecordPause(milliseconds);
    // Long pauses are counted down in the status line; the 30 ms after a write would only flicker.
    const bool shown = milliseconds >= kCountdownFromMs;
    if (shown) {
      window_.status_->PauseUntil(precisesleep::NowNs() +
                                  static_cast<std::int64_t>(milliseconds) * 1000000);
    }
    precisesleep::SleepMsInterruptible(milliseconds, window_.stopWake_);
    if (shown) window_.status_->PauseUntil(0);
    EndIfStopped();
  }

  void ShowMessage(const AnsiString& title, const AnsiString& text) override {
    window_.boxShown_ = true;
    TSendTarget::ShowMessage(title, text);
  }

 private:
  static constexpr int kCountdownFromMs = 200;

  void RecordPause(int milliseconds) const {
    window_.PanelMonitor->Record({RecordClockMs(), true, AnsiString(), milliseconds});
  }

  // A stop, or the destruction of the window, ends the worker's command silently: nothing more
  // is written.
  void EndIfStopped() const {
    if (window_.stopping_ && !mainthread::IsMainThread()) SilentAbort();
  }

  AnsiString CopyOf(int row) const {
    if (row < 1 || row > 4) return AnsiString();
    const std::lock_guard lock(window_.sendRows_.Mutex);
    return window_.sendRows_.Rows[row - 1];
  }

  TRowEdit* Row(int row) const {
    switch (row) {
      case 1:
        return window_.Edit1;
      case 2:
        return window_.Edit2;
      case 3:
        return window_.Edit3;
      case 4:
        return window_.Edit4;
      default:
        return nullptr;
    }
  }

  Tmain& window_;
};

std::unique_ptr<TSendTarget> MakeWindowSendTarget(Tmain& window) {
  return std::make_unique<TmainSendTarget>(window);
}
