#include "app/displayaddress.h"

#include "support/textrules.h"

TDisplayAddress ParseDisplayAddress(const AnsiString& text) {
  const AnsiString trimmed = TrimBlanks(text);
  if (trimmed.empty()) return {};
  std::int32_t value = -1;
  // Only what a number field of the command language can be: a digit first.
  if (trimmed[0] < '0' || trimmed[0] > '9' || !ScanInt(trimmed, value) || value < 0 ||
      value > 255) {
    return {0, trimmed};
  }
  return {value, AnsiString()};
}
