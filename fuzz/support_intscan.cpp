// Any bytes as a text for the integer scan. Checks ScanInt against an independent reference (the
// scan rules written with std::from_chars), and TextToInt, TextToIntOr and IntToText
// against ScanInt: TextToInt raises exactly when the scan fails, with the text quoted whole.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "support/exceptions.h"
#include "support/textrules.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool AllOf(std::string_view s, bool (*pred)(char)) {
  for (char c : s)
    if (!pred(c)) return false;
  return true;
}
bool Dec(char c) { return c >= '0' && c <= '9'; }
bool Hex(char c) { return Dec(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The scan rules followed independently: only the text before the first NUL counts, then leading
// blanks, one sign, a hex prefix (0x, 0X, $, x or X) and at least one digit of that base with
// nothing after it; nullopt means the scan must fail.
std::optional<std::int32_t> Reference(std::string_view s) {
  s = s.substr(0, s.find('\0'));
  s.remove_prefix(std::min(s.find_first_not_of(' '), s.size()));
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  bool hex = false;
  if (s.starts_with("0x") || s.starts_with("0X")) {
    hex = true;
    s.remove_prefix(2);
  } else if (s.starts_with("$") || s.starts_with("x") || s.starts_with("X")) {
    hex = true;
    s.remove_prefix(1);
  }
  if (s.empty() || !AllOf(s, hex ? &Hex : &Dec)) return std::nullopt;
  s.remove_prefix(std::min(s.find_first_not_of('0'), s.size()));  // leading zeros
  if (hex) {
    if (s.size() > 8) return std::nullopt;
    std::uint32_t v = 0;
    if (!s.empty()) std::from_chars(s.data(), s.data() + s.size(), v, 16);
    // Negation wraps in 32 bits, so "-x1" gives ~1 + 1 = 0xFFFFFFFF, that is -1; nine or more
    // significant hex digits were already refused.
    if (negative) v = ~v + 1;
    return static_cast<std::int32_t>(v);
  }
  // Ten digits at most keep the int64 from overflowing; the range test comes after negation, so
  // "-2147483648" passes and "2147483648" fails.
  if (s.size() > 10) return std::nullopt;
  std::int64_t v = 0;
  if (!s.empty()) std::from_chars(s.data(), s.data() + s.size(), v, 10);
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  // A sentinel: a failed scan must leave the output untouched.
  std::int32_t value = 0x5A5A5A5A;
  const bool ok = ScanInt(text, value);
  const std::optional<std::int32_t> expected = Reference(text);
  Check(ok == expected.has_value());
  Check(ok ? value == *expected : value == 0x5A5A5A5A);

  Check(TextToIntOr(text, 77) == (ok ? value : 77));
  try {
    // If TextToInt raises, this Check is skipped and the handler demands a failed scan instead.
    Check(TextToInt(text) == value && ok);
  } catch (const EConvertError& e) {
    Check(!ok && e.Message == "'" + text + "' is not a valid integer value");
  }
  if (ok) {
    std::int32_t again = 0;
    // The text IntToText writes must scan back to the same number.
    Check(ScanInt(IntToText(value), again) && again == value);
  }
  return 0;
}
