#pragma once
// ledsend's side of the terminal: the encoding its texts are in, the lines it writes on standard
// error, and its exit statuses.
//
// How it works: the terminal's encoding comes from the locale variables (LC_ALL, LC_CTYPE, LANG:
// the first set); a GBK-family code set means the terminal already speaks the code page, anything
// else is taken as UTF-8, and texts of the code page are converted to it and back. A line on
// standard error is written and flushed at once; a failing standard error is ignored (the lines
// are a side channel). Nothing here raises except std::bad_alloc.
#include <string>

#include "support/ansistring.h"

class Exception;

namespace ledsend {

enum ExitStatus {
  kDone = 0,
  kFailed = 1,
  kUsage = 2,
  kPortFailed = 3,
  kRefused = 4,   // an answer was a NAK or unexpected
  kNoAnswer = 5,  // an answer did not come in time (or, in a sweep, no address answered ACK)
};

bool TerminalIsGbk();
// Code page text to the terminal's encoding, and back.
std::string ToTerminal(const AnsiString& text);
AnsiString FromTerminal(const std::string& text);

// One line on standard error.
void Line(const std::string& text);
// The window's general error display: "error: " and the text with its full-stop rule.
void GeneralError(const Exception& e);
// "ledsend: message" and the pointer to --help; returns kUsage.
int Usage(const std::string& message);

}  // namespace ledsend
