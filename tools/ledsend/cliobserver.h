#pragma once
// What ledsend hears of a send (app/sendengine.h): the rows it sends and the lines it prints.
//
// How it works: the rows live in memory, as the window's boxes would hold them (TCliRows). Every
// write and pause can be printed as one line (TCliObserver): "write: 1b 51 41" (a bare "write:"
// for an empty write) and "sleep: N" (app/sendrecord.h, the lines the window's monitor shows too),
// printed as the write or pause starts. A dry run prints them on its output; --verbose on standard
// error. Message boxes become "TITLE: TEXT" lines on standard error through uihooks; the reason of
// a command error in a brace field is added to its "Command is error!" line, and the observer
// remembers that a box was shown, which makes the exit status 1.
//
// Answers: the observer counts the answers it hears (ACKs, refusals: a NAK or an unexpected
// answer, and silences: no answer in time), from which ledsend takes its exit status, and tells
// every answer that was not an ACK on standard error, naming the write and its command:
// "ledsend: write 2 of 'Send Content': Answer: NAK in 3 ms". With --verbose each answer is also an
// "answer: Answer: ACK in 3 ms" line, after an "echo: ..." line for the echo that was set apart.
//
// Output: a dry run's lines are its result: when its output fails (closed or full) the send stops
// by raising TOutputLost. The verbose lines are a side channel: a failing standard error is
// ignored and the send goes on.
#include <cstdio>
#include <functional>
#include <string>

#include "app/sendengine.h"
#include "tools/ledsend/verboselines.h"

namespace ledsend {

// Raised when a dry run's line cannot be written; error is the system's error number.
struct TOutputLost {
  int error;
};

class TCliRows : public TRowSource {
 public:
  AnsiString rows[5];  // rows[1] .. rows[4]

  AnsiString Row(int row) override { return row >= 1 && row <= 4 ? rows[row] : AnsiString(); }
  void Shorten(int row, const AnsiString& text) override {
    if (row >= 1 && row <= 4) rows[row] = text;
  }
};

class TCliObserver : public TSendObserver {
 public:
  // Code page text (GBK) as the terminal shows it.
  using TToTerminal = std::function<std::string(const AnsiString&)>;

  // dryOut: where a dry run prints (stdout), nullptr for a real send; verbose: where --verbose
  // prints, or nullptr; toTerminal: for the texts of the answer messages.
  TCliObserver(std::FILE* dryOut, TVerboseLines* verbose, TToTerminal toTerminal)
      : dryOut_(dryOut), verbose_(verbose), toTerminal_(std::move(toTerminal)) {}

  bool messageShown = false;
  // The answers heard since the last ResetAnswers.
  int acks = 0;
  int refusals = 0;  // a NAK or an unexpected answer
  int silences = 0;  // no answer in time

  // How the answer messages name the running command: "'Send Content'", "custom command 'Clear'"
  // (terminal text); a demonstration's step names itself ("demo step 'Rows'"). prefix leads every
  // answer message ("address 7: " in a sweep); with reportSilence false, no answer is told only
  // with --verbose.
  void SetCommandName(std::string name) { command_ = std::move(name); }
  void SetAnswerReport(std::string prefix, bool reportSilence) {
    prefix_ = std::move(prefix);
    reportSilence_ = reportSilence;
  }
  void ResetAnswers() { acks = refusals = silences = 0; }

  void Writing(const AnsiString& bytes) override;
  void Pausing(int milliseconds, std::int64_t deadlineNs) override;
  void Step(int index, const AnsiString& key) override;
  void Message(const AnsiString& title, const AnsiString& text) override;
  void CommandError(const AnsiString& reason) override { reason_ = reason; }
  void Answered(const TReplyOutcome& outcome, int writeNumber, std::int64_t elapsedMs,
                const AnsiString& text) override;

 private:
  void Print(const std::string& line, bool pause);

  std::FILE* dryOut_;
  TVerboseLines* verbose_;
  TToTerminal toTerminal_;
  AnsiString reason_;  // the reason for the next message box
  std::string command_ = "the command";
  std::string prefix_;
  bool reportSilence_ = true;
};

}  // namespace ledsend
