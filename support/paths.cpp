// Path rules (support/paths.h: "/" takes the place of "\", ":" is not a delimiter). The folder
// listing is the system's: paths_posix.cpp (Linux), paths_win32.cpp (Windows).
#include "support/paths.h"

#include <string>

#include "support/codepage.h"

namespace {

// A byte that can be the second byte of a GBK character: 0x40-0x7E and 0x80-0xFE.
bool InTrailRange(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

}  // namespace

int LastDelimiterAt(const AnsiString& delimiters, const AnsiString& text) {
  bool isDelimiter[256] = {};
  for (const char c : delimiters) isDelimiter[static_cast<unsigned char>(c)] = true;
  isDelimiter[0] = false;  // a zero byte in text never matches
  // One forward pass: a byte is a second byte when the byte before it is a first byte (a lead-byte
  // value that is not itself a second byte), which is the odd-run rule of IsSecondByte.
  int found = 0;
  bool second = false;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (isDelimiter[c] && !(second && InTrailRange(c))) found = static_cast<int>(i) + 1;
    second = !second && IsLeadByte(c);
  }
  return found;
}

AnsiString FolderPart(const AnsiString& path) {
  static const AnsiString kDelimiters(1, PathDelim);
  return path.substr(0, static_cast<std::size_t>(LastDelimiterAt(kDelimiters, path)));
}

AnsiString ExtensionPart(const AnsiString& path) {
  static const AnsiString kDelimiters = AnsiString(".") + PathDelim;
  const int i = LastDelimiterAt(kDelimiters, path);
  if (i > 0 && path[static_cast<std::size_t>(i) - 1] == '.')
    return path.substr(static_cast<std::size_t>(i) - 1);
  return AnsiString();
}
