#pragma once
// The error classes of the runtime. Every failure that unwinds to a handler is an Exception
// carrying its message as an AnsiString; what() returns the same bytes.
#include <exception>

#include "support/ansistring.h"

class Exception : public std::exception {
 public:
  explicit Exception(AnsiString message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  AnsiString Message;
};

// TextToInt failed: "'%s' is not a valid integer value".
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// ScanFloat: value beyond the extended range: "Floating point overflow".
class EOverflow : public Exception {
 public:
  using Exception::Exception;
};

// A string list item read outside 0 .. count-1: "List index out of bounds (%d)".
class EStringListError : public Exception {
 public:
  using Exception::Exception;
};

// The silent abort: unwinds like any error, never shown to the operator.
class EAbort : public Exception {
 public:
  using Exception::Exception;
};

// A failed operating-system call outside the serial layer.
class EOSError : public Exception {
 public:
  using Exception::Exception;
  int ErrorCode = 0;
};

// The general error display's text: the message with "." appended when it is not empty and its
// last character (both bytes of a double-byte one) compares greater than "." byte for byte.
AnsiString ErrorDisplayText(const AnsiString& message);
