/*
 * Implements the CLI observer's callbacks. Writes and pauses become record lines through Print,
 * answers update the counters and may produce a line on standard error, and each message box
 * carries any pending command-error reason. Step renames the command for later answer messages,
 * and the reason stored by CommandError is used up by the next Message.
 */
#include "tools/ledsend/cliobserver.h"

#include <cerrno>
#include <chrono>

#include "app/sendrecord.h"
#include "app/uihooks.h"

namespace ledsend {

void TCliObserver::Writing(const AnsiString& bytes) { Print(WriteLine(bytes), false); }

// The deadline goes unused; the line is marked as a pause so verbose output prints it as one.
void TCliObserver::Pausing(int milliseconds, std::int64_t) { Print(SleepLine(milliseconds), true); }

void TCliObserver::Step(int, const AnsiString& key) {
  command_ = "demo step '" + toTerminal_(key) + "'";
}

void TCliObserver::Answered(const TReplyOutcome& outcome, int writeNumber, std::int64_t,
                            const AnsiString& text) {
  const std::string told = toTerminal_(text);
  if (verbose_) {
    // The bytes the answer was judged on are shown first, as a read line of their own.
    verbose_->AwaitReads(outcome.Used() + outcome.Rest.size(), std::chrono::milliseconds(200));
    if (!outcome.Echo.empty()) verbose_->Line("echo: " + HexBytes(outcome.Echo));
    verbose_->Line("answer: " + told);
  }
  const bool silence = outcome.Kind == TReplyKind::NoAnswer;
  if (outcome.Kind == TReplyKind::Ack || outcome.Kind == TReplyKind::Pending) {
    ++acks;  // the engine goes on after both (a wait that ended is never Pending)
    return;
  }
  // Anything other than NoAnswer here is a refusal; a silence is counted even when it is not told.
  ++(silence ? silences : refusals);
  if (silence && !reportSilence_) return;
  (void)std::fprintf(stderr, "ledsend: %swrite %d of %s: %s\n", prefix_.c_str(), writeNumber,
                     command_.c_str(), told.c_str());
  (void)std::fflush(stderr);
}

void TCliObserver::Message(const AnsiString& title, const AnsiString& text) {
  messageShown = true;
  AnsiString reason;
  // The swap takes the reason and empties reason_, so it is attached to one box only.
  reason.swap(reason_);
  uihooks::ShowMessageBox(title, reason.empty() ? text : text + " " + reason);
}

void TCliObserver::Print(const std::string& line, bool pause) {
  if (dryOut_) {
    // errno is cleared first so a failure that leaves no errno still reports EIO.
    errno = 0;
    if (std::fprintf(dryOut_, "%s\n", line.c_str()) < 0 || std::ferror(dryOut_)) {
      // Only a failed dry-run line throws; verbose output failures are left to TVerboseLines.
      throw TOutputLost{errno != 0 ? errno : EIO};
    }
  }
  if (verbose_) {
    if (pause) {
      verbose_->PauseLine(line);
    } else {
      verbose_->WriteLine(line);
    }
  }
}

}  // namespace ledsend
