#include "app/window/windowsendobserver.h"

#include "app/apptext.h"
#include "app/sendrecord.h"
#include "app/uihooks.h"
#include "app/window/qtext.h"
#include "app/window/sendmonitor.h"
#include "app/window/sendstatus.h"
#include "app/window/windowreads.h"
#include "serial/EComPort.h"
#include "serial/systemerrors.h"
#include "support/mainthread.h"
#include "support/textrules.h"

TWindowSendObserver::TWindowSendObserver(TSendMonitor& monitor, TSendStatus& status,
                                         const std::atomic<bool>& portLost, TWindowReads* reads)
    : monitor_(monitor), status_(status), portLost_(portLost), reads_(reads) {}

void TWindowSendObserver::Begin(bool demonstration) {
  demonstration_ = demonstration;
  acks_ = naks_ = unexpected_ = unanswered_ = 0;
}

void TWindowSendObserver::Writing(const AnsiString&) {
  if (portLost_) throw EComPort(2, serial::DeviceGoneError());
}

void TWindowSendObserver::Wrote(std::int64_t beganMs, const AnsiString& bytes) {
  TSendRecord record{beganMs, false, bytes, 0};
  CutRecordBytes(record);  // a large write: the monitor holds what its line shows
  monitor_.Record(std::move(record));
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

void TWindowSendObserver::Answered(const TReplyOutcome& outcome, int, std::int64_t,
                                   const AnsiString& text) {
  // The status line first: its call is queued ahead of the monitor's lines, so the answer is shown
  // without waiting for them to be formatted (the monitor still lists the reads before it).
  QString shown;
  if (demonstration_) {
    switch (outcome.Kind) {
      case TReplyKind::Ack:
        ++acks_;
        break;
      case TReplyKind::Nak:
        ++naks_;
        break;
      case TReplyKind::Unexpected:
        ++unexpected_;
        break;
      case TReplyKind::NoAnswer:
      case TReplyKind::Pending:
        ++unanswered_;
        break;
    }
    // Only the kinds that came, so the counts fit the step line beside the step's name.
    const auto add = [&shown](int count, const AnsiString& counted) {
      if (count == 0) return;
      if (!shown.isEmpty()) shown += QStringLiteral(" \u00B7 ");
      shown += ToQ(counted);
    };
    add(acks_, AppTextF("ACK %s", {IntToText(acks_)}));
    add(naks_, AppTextF("NAK %s", {IntToText(naks_)}));
    add(unexpected_, AppTextF("unexpected %s", {IntToText(unexpected_)}));
    add(unanswered_, AppTextF("no answer %s", {IntToText(unanswered_)}));
  } else {
    shown = ToQ(text);
  }
  // A demonstration's line turns red at its first refusal and stays so.
  const bool refused =
      demonstration_ ? naks_ + unexpected_ + unanswered_ > 0 : outcome.Kind != TReplyKind::Ack;
  TSendStatus* status = &status_;
  mainthread::Post([status, shown, refused] { status->Answer(shown, refused); });

  if (reads_ != nullptr) reads_->EndBurst();
  const std::int64_t now = RecordClockMs();
  if (!outcome.Echo.empty()) {
    TSendRecord echo;
    echo.TimeMs = now;
    echo.Kind = TRecordKind::Echo;
    echo.Bytes = outcome.Echo;
    CutRecordBytes(echo);
    monitor_.Record(std::move(echo));
  }
  TSendRecord answer;
  answer.TimeMs = now;
  answer.Kind = TRecordKind::Answer;
  answer.Bytes = outcome.Answer;
  CutRecordBytes(answer);
  answer.Text = text;
  answer.Refused = outcome.Kind != TReplyKind::Ack;
  monitor_.Record(std::move(answer));
}
