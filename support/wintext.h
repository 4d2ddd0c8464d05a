#pragma once
// Windows only: the tool's texts (GBK bytes) as the wide strings of the Win32 "W" calls and back,
// through the code page codec, so that paths and names do not depend on the system's ANSI code
// page. A path from the system comes back with "/" for "\" (Win32 file calls take both; the
// portable path rules split at "/"). SystemMessage is the system's text for an error number, the
// one wrapper of FormatMessageW (wintext_win32.cpp) that every layer's error text goes through.
#include <string>

#include "support/ansistring.h"
#include "support/codepage.h"

namespace wintext {

inline std::wstring ToWide(const AnsiString& text) {
  const std::u16string units = GbkToUtf16(text);
  return std::wstring(units.begin(), units.end());
}

inline AnsiString FromWide(const wchar_t* text, std::size_t length) {
  return Utf16ToGbk(std::u16string(text, text + length));
}

inline AnsiString PathFromWide(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'\\') c = L'/';
  }
  return FromWide(path.data(), path.size());
}

// The system's message for a GetLastError() number, in the tool's code page, without the line
// break, blanks and final period FormatMessageW ends it with (callers put it into sentences of
// their own, as strerror's text is on Linux). "Error N" when the system has no text for it.
// Thread-safe; changes nothing.
AnsiString SystemMessage(unsigned long error);

}  // namespace wintext
