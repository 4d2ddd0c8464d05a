#include "app/window/windowsendobserver.h"

#include <cerrno>

#include "app/apptext.h"
#include "app/sendrecord.h"
#include "app/uihooks.h"
#include "app/window/qtext.h"
#include "app/window/sendmonitor.h"
#include "app/window/sendstatus.h"
#include "serial/EComPort.h"
#include "support/mainthread.h"
#include "support/textrules.h"

TWindowSendObserver::TWindowSendObserver(TSendMonitor& monitor, TSendStatus& status,
                                         const std::atomic<bool>& portLost)
    : monitor_(monitor), status_(status), portLost_(portLost) {}

void TWindowSendObserver::Writing(const AnsiString&) {
  if (portLost_) throw EComPort(2, ENODEV);
}

void TWindowSendObserver::Wrote(std::int64_t beganMs, const AnsiString& bytes) {
  monitor_.Record({beganMs, false, bytes, 0});
}

void TWindowSendObserver::Pausing(int milliseconds, std::int64_t deadlineNs) {
  monitor_.Record({RecordClockMs(), true, AnsiString(), milliseconds});
  // The status line counts down the worker's long pauses; the user-interface thread is blocked in
  // a pause of its own and could not show it.
  countingDown_ = milliseconds >= kCountdownFromMs && !mainthread::IsMainThread();
  if (countingDown_) status_.PauseUntil(deadlineNs);
}

void TWindowSendObserver::Paused() {
  if (countingDown_) status_.PauseUntil(0);
  countingDown_ = false;
}

void TWindowSendObserver::Step(int index, const AnsiString& key) {
  mainthread::Synchronize([&] {
    status_.Step(ToQ(AppTextF("Output:%s  %s", {IntToText(index), key})));
  });
}

void TWindowSendObserver::Message(const AnsiString& title, const AnsiString& text) {
  uihooks::ShowMessageBox(title, text);
}

void TWindowSendObserver::CommandError(const AnsiString& reason) {
  monitor_.Record({RecordClockMs(), false, AnsiString(), 0, reason});
}
