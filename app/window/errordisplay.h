#pragma once
// The application's general error display: what an error that escapes an event handler shows.
//
// How it works: every event handler of the window runs inside RunGuarded(). An error that leaves
// the handler is caught there and shown in a message box (uihooks::ShowMessageBox) whose title is
// the application's title and whose text is the error's message under ErrorDisplayText() ("."
// appended unless the message ends in a character not greater than "."). The silent abort (EAbort)
// shows nothing. The program goes on either way.
//
// Nothing here raises: a failure while showing the box is dropped.
#include <exception>
#include <utility>

#include "support/ansistring.h"

namespace errordisplay {

// The title rule: the file name part of programPath up to its first ".", the first character as
// it is and every later letter in lower case ("/opt/bin/LEDTEST.bin" -> "Ledtest", "ledtest" ->
// "ledtest"). Only ASCII letters change; bytes of double-byte characters stay as they are.
AnsiString TitleOfProgram(const AnsiString& programPath);

// TitleOfProgram of the running program.
AnsiString ApplicationTitle();

// The text the display shows for an error: an Exception's message or another std::exception's
// what() under ErrorDisplayText(); a thrown value of another type gives "Unknown error".
AnsiString TextOfError(const std::exception_ptr& error);

// Shows the error (nothing for EAbort or a null pointer). Call on the user-interface thread.
void ShowError(const std::exception_ptr& error) noexcept;

// Runs handler and shows whatever escapes it.
template <typename F>
void RunGuarded(F&& handler) noexcept {
  try {
    std::forward<F>(handler)();
  } catch (...) {
    ShowError(std::current_exception());
  }
}

}  // namespace errordisplay
