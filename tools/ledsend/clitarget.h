#pragma once
// The command-line host of the command interpreter.
//
// How it works: row texts live in memory (as the window's edit boxes would hold them), writes go
// to the open port (or nowhere in a dry run), pauses sleep precisely on the calling thread and end
// at once when the interrupt signal is raised. Every write and pause can be printed as one line:
// "write: 1b 51 41" (a bare "write:" for an empty write) and "sleep: N" (app/sendrecord.h, the
// lines the window's monitor shows too). Message boxes become "TITLE: TEXT" lines on standard
// error through uihooks, and the target remembers that one was shown, which makes the exit
// status 1. The reason of a command error in a brace field is added to its "Command is error!"
// line. The address and the clock of the brace fields are the target's (--address, --time).
//
// Interrupt (Ctrl-C, SIGTERM, SIGHUP): the pause running at the first interrupt ends at once, and
// later pauses are skipped except the 30 ms after each write (the gap by which a display tells
// one write from the next), so the command (or demonstration step) being sent finishes quickly.
// A write still waiting for the port when an interrupt comes is aborted (what the port has not
// sent stays unsent) and the command stops there by raising TInterrupted; so does the next write
// or pause after a second interrupt.
//
// Output: a dry run's lines are its result: when standard output fails (a closed or full
// output) the run stops by raising TOutputLost. The verbose lines are a side channel: a failing
// standard error is ignored and the send goes on.
#include <atomic>
#include <cstdio>
#include <optional>

#include "app/commandsender.h"
#include "support/precisesleep.h"

class TComPort;

namespace ledsend {

class TInterrupts;

// Raised to stop sending: a second interrupt, or a write aborted by an interrupt.
struct TInterrupted {};
// Raised when a dry run's line cannot be written; error is the system's error number.
struct TOutputLost {
  int error;
};

class TCliTarget : public TSendTarget {
 public:
  // port: nullptr for a dry run. dryOut: where a dry run prints (stdout); verboseOut: where
  // --verbose prints (stderr) or nullptr.
  TCliTarget(TComPort* port, std::FILE* dryOut, std::FILE* verboseOut, TInterrupts& interrupts);

  AnsiString rows[5];  // rows[1] .. rows[4]
  int width = 8;
  bool messageShown = false;
  TDisplayAddress address;         // {ADDR}
  std::optional<TLocalTime> time;  // {TIME}; empty: the clock

  AnsiString RowText(int row) override;
  void SetRowText(int row, const AnsiString& text) override;
  int RowWidth() override { return width; }
  void WriteBytes(const AnsiString& bytes) override;
  void Pause(int milliseconds) override;
  void ShowMessage(const AnsiString& title, const AnsiString& text) override;
  TDisplayAddress Address() override { return address; }
  TLocalTime Now() override { return time ? *time : TSendTarget::Now(); }
  void CommandError(const AnsiString& reason) override { reason_ = reason; }

 private:
  void Print(const std::string& line);
  void StopIfInterruptedTwice() const;

  TComPort* port_;
  std::FILE* dryOut_;
  std::FILE* verboseOut_;
  TInterrupts& interrupts_;
  AnsiString reason_;           // the reason for the next message box
  bool afterWrite_ = false;     // the next pause is the one after a write
  precisesleep::TPacer pacer_;  // a write's 30 ms and a SLEEP(n) after it are timed as one
};

}  // namespace ledsend
