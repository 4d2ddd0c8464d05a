#include "app/quotedtext.h"

#include "support/textrules.h"

bool TakeQuotedText(std::string_view& rest, AnsiString& text) {
  // n counts the bytes after the opening quote up to and including the closing one.
  std::size_t n = 0;
  for (;;) {
    const std::size_t p = rest.find('\'', 1 + n);
    if (p == std::string_view::npos) return false;
    n = p;  // p is the closing quote's index in rest, which is its count after the opening one
    if (p + 1 >= rest.size() || rest[p + 1] != '\'') break;
    n = p + 1;  // a doubled quote: both belong to the text
  }
  text = ReplaceText(AnsiString(rest.substr(1, n - 1)), "''", "'", rfReplaceAll);
  rest.remove_prefix(n + 1);
  return true;
}
