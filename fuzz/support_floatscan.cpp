// Any bytes as a text for the floating scan. Checks ScanFloat against an independent reference:
// the number syntax read with string spans (and, for texts up to 1000 bytes, as a regular
// expression too), and the value against glibc's strtold of the
// same text (both are correctly rounded readings of the same decimal number) wherever the rule
// does not take over (a scaling power of 5120 or more is infinity, of -5120 or less is 0, the
// digits themselves beyond the range raise). EOverflow must come exactly when the value is beyond
// the extended range, with its message.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>

#include "support/exceptions.h"
#include "support/textrules.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

const std::regex& Syntax() {
  static const std::regex syntax(R"( *[+-]?([0-9]*)(\.([0-9]*))?([eE]([+-]?[0-9]+))?)",
                                 std::regex::ECMAScript | std::regex::optimize);
  return syntax;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string visible = text.substr(0, text.find('\0'));

  long double value = 42.0L;
  bool ok = false, overflow = false;
  try {
    ok = ScanFloat(text, value);
  } catch (const EOverflow& e) {
    Check(e.Message == "Floating point overflow");
    overflow = true;
  }

  // The syntax, read with string_view spans: blanks, a sign, digits, "." and digits, an exponent.
  struct Parsed {
    bool ok = false;
    std::string intDigits, fracDigits, expText;  // expText: sign and digits, empty when none
    bool negative = false;
  } p;
  {
    std::string_view v = visible;
    const std::size_t body = v.find_first_not_of(' ');
    v.remove_prefix(body == std::string_view::npos ? v.size() : body);
    if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
      p.negative = v[0] == '-';
      v.remove_prefix(1);
    }
    const bool somethingAfterSign = !v.empty();
    auto digitsSpan = [&v] {
      const std::size_t n = std::min(v.find_first_not_of("0123456789"), v.size());
      std::string d(v.substr(0, n));
      v.remove_prefix(n);
      return d;
    };
    p.intDigits = digitsSpan();
    if (!v.empty() && v[0] == '.') {
      v.remove_prefix(1);
      p.fracDigits = digitsSpan();
    }
    bool expOk = true;
    if (!v.empty() && (v[0] == 'e' || v[0] == 'E')) {
      v.remove_prefix(1);
      std::string sign;
      if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
        sign = v.substr(0, 1);
        v.remove_prefix(1);
      }
      const std::string d = digitsSpan();
      expOk = !d.empty();
      p.expText = sign + d;
    }
    p.ok = somethingAfterSign && expOk && v.empty() && !visible.empty();
  }
  // The same syntax as a regular expression, for texts short enough for std::regex's recursion.
  if (visible.size() <= 1000) {
    const std::size_t body = visible.find_first_not_of(' ');
    const bool bodyAfterSign =
        body != std::string::npos &&
        !(body + 1 == visible.size() && (visible[body] == '+' || visible[body] == '-'));
    Check((std::regex_match(visible, Syntax()) && bodyAfterSign) == p.ok);
  }
  Check((ok || overflow) == p.ok);
  if (!ok) {
    Check(value == 42.0L);
    if (!overflow) return 0;
  }

  // The decimal number: significant digits and the scaling power.
  const std::string& fracDigits = p.fracDigits;
  std::string digits = p.intDigits + fracDigits;
  digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
  long long exponent = 0;
  if (!p.expText.empty()) {
    for (char c : p.expText)
      if (c >= '0' && c <= '9' && exponent < 1000000000000LL) exponent = exponent * 10 + (c - '0');
    if (p.expText[0] == '-') exponent = -exponent;
  }
  const long long power = exponent - static_cast<long long>(fracDigits.size());
  const bool negative = p.negative;

  if (digits.size() > 4933) {
    Check(overflow);
    return 0;
  }
  errno = 0;
  const long double whole = digits.empty() ? 0.0L : std::strtold(digits.c_str(), nullptr);
  if (std::isinf(whole)) {
    Check(overflow);
    return 0;
  }
  if (power >= 5120) {
    Check(ok && std::isinf(value) && std::signbit(value) == negative);
    return 0;
  }
  if (digits.empty() || power <= -5120) {
    Check(ok && value == 0.0L && std::signbit(value) == negative);
    return 0;
  }
  // strtold of "<digits>e<power>" is the reference reading of the same number.
  const std::string literal = digits + "e" + std::to_string(power);
  errno = 0;
  const long double expected = std::strtold(literal.c_str(), nullptr);
  if (std::isinf(expected)) {
    Check(overflow);
    return 0;
  }
  Check(ok && !overflow);
  Check(value == (negative ? -expected : expected));
  // And, for texts strtold reads itself, the same value from the text as written.
  if (!p.intDigits.empty() || !fracDigits.empty()) {
    const long double direct = std::strtold(visible.c_str(), nullptr);
    Check(direct == value);
  }
  return 0;
}
