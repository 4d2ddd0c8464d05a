#pragma once
// What the window shows of a send (app/sendengine.h: TSendObserver): every write, pause and
// command error in the monitor (sendmonitor.h), long pauses counted down and the demonstration's
// step in the status line (sendstatus.h), the interpreter's message boxes as the window's boxes.
//
// How it works: the observer is called on the thread that sends, mostly the send worker. The
// monitor's Record and the status line's PauseUntil only append or store, so a write is never
// delayed by the window; a write is recorded once it is done (or has failed), with the time it
// began, a pause as it starts. The step line is set on the user-interface thread through
// mainthread::Synchronize, and a message box (uihooks::ShowMessageBox, installed by the window) is
// shown there the same way. A write to a port whose device has gone (the port line says "lost")
// is refused before it starts with the system's "no such device". An answer (app/replymatch.h) is
// told in the status line through the main-thread queue (mainthread::Post, so the send does not
// wait for the window; queued first, so the line does not wait for the monitor's formatting): a
// single send shows the answer's text, a demonstration the counts of its answers since it started.
// It is then recorded in the monitor after the reads that made it (windowreads.h), with its echo
// before it.
#include <atomic>

#include "app/sendengine.h"

class TSendMonitor;
class TSendStatus;
class TWindowReads;

class TWindowSendObserver : public TSendObserver {
 public:
  // All three outlive the observer. portLost: the window's note that the port's device has gone.
  // reads: nullptr when the window does not read its port.
  TWindowSendObserver(TSendMonitor& monitor, TSendStatus& status, const std::atomic<bool>& portLost,
                      TWindowReads* reads);

  // User-interface thread, before a send's worker starts: a demonstration counts its answers.
  void Begin(bool demonstration);

  void Writing(const AnsiString& bytes) override;
  void Wrote(std::int64_t beganMs, const AnsiString& bytes) override;
  void Pausing(int milliseconds, std::int64_t deadlineNs) override;
  void Paused() override;
  void Step(int index, const AnsiString& key) override;
  void Message(const AnsiString& title, const AnsiString& text) override;
  void CommandError(const AnsiString& reason) override;
  void Answered(const TReplyOutcome& outcome, int writeNumber, std::int64_t elapsedMs,
                const AnsiString& text) override;

 private:
  // Pauses this long or longer are counted down; the 30 ms after a write would only flicker.
  static constexpr int kCountdownFromMs = 200;

  TSendMonitor& monitor_;
  TSendStatus& status_;
  const std::atomic<bool>& portLost_;
  TWindowReads* reads_;
  bool countingDown_ = false;
  // The demonstration's answers since it started.
  bool demonstration_ = false;
  int acks_ = 0, naks_ = 0, unexpected_ = 0, unanswered_ = 0;
};
