// The one wrapper of FormatMessageW (support/wintext.h): the system allocates the text, which is
// trimmed of its line break, blanks and final period, converted to the code page and freed.
#include <windows.h>

#include <string>

#include "support/wintext.h"

namespace wintext {

AnsiString SystemMessage(unsigned long error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  AnsiString message;
  if (n > 0 && text != nullptr) {
    std::size_t length = n;
    while (length > 0 && (text[length - 1] == L'\n' || text[length - 1] == L'\r' ||
                          text[length - 1] == L' ' || text[length - 1] == L'.')) {
      --length;
    }
    message = FromWide(text, length);
  }
  if (text != nullptr) LocalFree(text);
  return message.empty() ? "Error " + std::to_string(error) : message;
}

}  // namespace wintext
