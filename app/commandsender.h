#pragma once
// The command language interpreter: turns one command string into writes and pauses.
//
// How it works: SendOut consumes the command from the front, field by field. A field that starts
// with a digit or "." is a byte number, "'" starts a quoted text, "SLEEP" (any case) a pause and
// "H1".."H4" (any case) a row text; "{" followed by a field name and "}" is a brace field
// (app/bracefield.h: span marks, checksums, lengths, the address, the clock); any other character
// is dropped. Bytes collect in a pending output that is written only at each pause (before the
// wait) and at the end of the command, each write followed by 30 ms. Just before a write, the
// lengths and checksums of its brace fields are filled in (app/writefields.h). Everything the
// interpreter needs from its host (the row texts and the row width, the writer, the clock, the
// message box) comes through TSendTarget, so the same interpreter drives the window and the
// command-line sender.
//
// Message boxes: every box of a command goes to TSendTarget::ShowMessage: the interpreter's own
// ("Command is null!", "Command is error!") and the one numstobytes shows for a bad byte number
// (just before it raises EAbort). The default ShowMessage passes them to uihooks::ShowMessageBox;
// the send engine (app/sendengine.h) hands them to its host's observer.
#include "app/displayaddress.h"
#include "support/ansistring.h"
#include "support/localclock.h"

class TSendTarget {
 public:
  virtual ~TSendTarget() = default;

  // The text of row 1..4 (GBK bytes) as the operator sees it now.
  virtual AnsiString RowText(int row) = 0;
  // Replaces the text of row 1..4; called only to shorten a row longer than RowWidth().
  virtual void SetRowText(int row, const AnsiString& text) = 0;
  // The model's row width in bytes (may be zero or negative: rows are then sent empty).
  virtual int RowWidth() = 0;
  // The blocking port write (WriteText); called with an empty text too, which must touch nothing.
  // May raise the serial layer's error (EComPort), which ends the command.
  virtual void WriteBytes(const AnsiString& bytes) = 0;
  // Blocks the calling thread for the given milliseconds (always >= 0 here).
  virtual void Pause(int milliseconds) = 0;
  // A modal message box with an error icon (title and text in GBK).
  virtual void ShowMessage(const AnsiString& title, const AnsiString& text);
  // The display's address for {ADDR}; the default is address 0.
  virtual TDisplayAddress Address();
  // The local date and time for {TIME}, asked when the field is read; the default is the clock.
  virtual TLocalTime Now();
  // Why a command ends with "Command is error!" because of a brace field ("{LEN8} at column 3:
  // ..."), told just before that message box; the default drops it.
  virtual void CommandError(const AnsiString& reason);
};

// The pause after every write.
inline constexpr int kWritePauseMs = 30;

// sendtocom: writes bytes (also an empty text) and then pauses 30 ms. A write that raises ends it
// before the pause.
void SendToCom(TSendTarget& target, const AnsiString& bytes);

// sendout: interprets one command string. Returns normally when the command ran to its end or
// ended with one of its own messages ("Command is null!" before anything is written, "Command is
// error!" for an unclosed quote, a bad pause argument or a brace field that cannot be read or
// filled in, whose reason goes to CommandError first: pending bytes are dropped, earlier writes
// stay done). Raises, leaving the pending bytes unwritten:
//  - EAbort after numstobytes showed "Command is error:" + field for a bad byte number;
//  - EConvertError for a pause argument that is numeric but not an integer ("1.5"); the bytes
//    before that pause were already written;
//  - EOverflow for a pause argument beyond the floating range ("1e5000");
//  - Exception "Row width N is too large to send (at most 65535 bytes)" for a row token when the
//    row width exceeds 65535 bytes; the pending bytes are dropped;
//  - whatever WriteBytes or Pause raise (the serial layer's EComPort).
// A negative pause argument waits nothing (the write and its 30 ms still happen).
void SendOut(TSendTarget& target, const AnsiString& command);
