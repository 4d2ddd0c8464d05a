#pragma once
// Windows only: the tool's texts (GBK bytes) as the wide strings of the Win32 "W" calls and back,
// through the code page codec, so that paths and names do not depend on the system's ANSI code
// page. A path from the system comes back with "/" for "\" (Win32 file calls take both; the
// portable path rules split at "/").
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

}  // namespace wintext
