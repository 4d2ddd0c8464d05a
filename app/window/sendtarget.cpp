#include "app/window/sendtarget.h"

#include "app/commandsender.h"
#include "app/window/frmmain.h"
#include "app/window/rowedit.h"
#include "serial/CPort.h"
#include "support/mainthread.h"
#include "support/precisesleep.h"
#include "support/textrules.h"

class TmainSendTarget : public TSendTarget {
 public:
  explicit TmainSendTarget(Tmain& window) : window_(window) {}

  AnsiString RowText(int row) override {
    AnsiString text;
    mainthread::Synchronize([&] {
      if (TRowEdit* edit = Row(row)) text = edit->Bytes();
    });
    return text;
  }

  void SetRowText(int row, const AnsiString& text) override {
    mainthread::Synchronize([&] {
      if (TRowEdit* edit = Row(row)) edit->SetBytes(text);
    });
  }

  int RowWidth() override {
    int width = 0;
    mainthread::Synchronize([&] { width = window_.rowwidth_; });
    return width;
  }

  void WriteBytes(const AnsiString& bytes) override {
    EndIfClosing();
    window_.wk_comm_->WriteText(bytes);
  }

  void Pause(int milliseconds) override {
    if (mainthread::IsMainThread()) {
      precisesleep::SleepMs(milliseconds);
      return;
    }
    precisesleep::SleepMsInterruptible(milliseconds, window_.closingWake_);
    EndIfClosing();
  }

 private:
  // A worker whose window is being destroyed ends its command silently: nothing more is written.
  void EndIfClosing() const {
    if (window_.closing_ && !mainthread::IsMainThread()) SilentAbort();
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
