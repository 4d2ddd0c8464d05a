/*
 * TCliTarget is a send target that holds the four row texts, writes bytes to an optional TComPort
 * and waits through a pacer, printing each write and pause as a record line. Without a port it is
 * a dry run that only prints and never waits. With a port, after one interrupt ordinary pauses are
 * skipped and a pending write can be aborted; a second interrupt makes the next write or pause
 * throw TInterrupted.
 */
#include "tools/ledsend/clitarget.h"

#include <cerrno>

#include "app/sendrecord.h"
#include "app/uihooks.h"
#include "serial/CPort.h"
#include "serial/EComPort.h"
#include "tools/ledsend/interrupts.h"

namespace ledsend {

TCliTarget::TCliTarget(TComPort* port, std::FILE* dryOut, std::FILE* verboseOut,
                       TInterrupts& interrupts)
    : port_(port), dryOut_(dryOut), verboseOut_(verboseOut), interrupts_(interrupts) {}

// Only rows 1 to 4 are used; any other row reads as empty.
AnsiString TCliTarget::RowText(int row) { return row >= 1 && row <= 4 ? rows[row] : AnsiString(); }

void TCliTarget::SetRowText(int row, const AnsiString& text) {
  if (row >= 1 && row <= 4) rows[row] = text;
}

void TCliTarget::WriteBytes(const AnsiString& bytes) {
  StopIfInterruptedTwice();
  Print(WriteLine(bytes));
  // Marks the next pause as the gap after this write, which still runs after an interrupt.
  afterWrite_ = true;
  pacer_.Break();
  if (!port_) return;
  // An interrupt while the write waits for the port aborts it.
  std::atomic<bool> aborted{false};
  // The hook sets aborted and cancels the port's pending write; a port error inside it is
  // swallowed.
  interrupts_.SetAbort([this, &aborted] {
    aborted = true;
    try {
      port_->AbortPending();
    } catch (const EComPort&) {
      // The port has gone: the write fails on its own.
    }
  });
  try {
    port_->WriteText(bytes);
  } catch (const EComPort&) {
    // The hook is cleared on every path before leaving, since it refers to this frame's aborted
    // flag.
    interrupts_.SetAbort(nullptr);
    // A port error caused by the abort becomes TInterrupted; any other error is rethrown
    // unchanged.
    if (aborted) throw TInterrupted{};
    throw;
  }
  interrupts_.SetAbort(nullptr);
}

void TCliTarget::Pause(int milliseconds) {
  StopIfInterruptedTwice();
  Print(SleepLine(milliseconds));
  // Read and cleared here, so only the first pause after a write counts as the write's gap.
  const bool writePause = afterWrite_;
  afterWrite_ = false;
  if (!port_) return;  // a dry run does not wait
  if (interrupts_.Count().load() > 0) {
    // Interrupted: no more waiting, except the pause after a write, the gap between two writes.
    if (writePause) pacer_.Pause(milliseconds);
    return;
  }
  // With no interrupt yet, the wait can still be cut short through Wake.
  pacer_.PauseInterruptible(milliseconds, interrupts_.Wake());
}

void TCliTarget::ShowMessage(const AnsiString& title, const AnsiString& text) {
  messageShown = true;
  AnsiString reason;
  reason.swap(reason_);
  uihooks::ShowMessageBox(title, reason.empty() ? text : text + " " + reason);
}

void TCliTarget::Print(const std::string& line) {
  // Dry-run lines are printed only when there is no port, so a real send prints nothing to dryOut.
  if (!port_ && dryOut_) {
    errno = 0;
    if (std::fprintf(dryOut_, "%s\n", line.c_str()) < 0 || std::ferror(dryOut_)) {
      throw TOutputLost{errno != 0 ? errno : EIO};
    }
  }
  if (verboseOut_) {
    (void)std::fprintf(verboseOut_, "%s\n", line.c_str());
    (void)std::fflush(verboseOut_);
  }
}

void TCliTarget::StopIfInterruptedTwice() const {
  // A count above 1 means at least two interrupts; after just one, the send keeps writing.
  if (interrupts_.Count().load() > 1) throw TInterrupted{};
}

}  // namespace ledsend
