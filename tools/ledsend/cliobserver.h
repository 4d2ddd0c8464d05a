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
// Output: a dry run's lines are its result: when its output fails (closed or full) the send stops
// by raising TOutputLost. The verbose lines are a side channel: a failing standard error is
// ignored and the send goes on.
#include <cstdio>
#include <string>

#include "app/sendengine.h"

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
  // dryOut: where a dry run prints (stdout), nullptr for a real send; verboseOut: where --verbose
  // prints (stderr) or nullptr.
  TCliObserver(std::FILE* dryOut, std::FILE* verboseOut)
      : dryOut_(dryOut), verboseOut_(verboseOut) {}

  bool messageShown = false;

  void Writing(const AnsiString& bytes) override;
  void Pausing(int milliseconds, std::int64_t deadlineNs) override;
  void Message(const AnsiString& title, const AnsiString& text) override;
  void CommandError(const AnsiString& reason) override { reason_ = reason; }

 private:
  void Print(const std::string& line);

  std::FILE* dryOut_;
  std::FILE* verboseOut_;
  AnsiString reason_;  // the reason for the next message box
};

}  // namespace ledsend
