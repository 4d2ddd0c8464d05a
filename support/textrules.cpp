// The text and number conversion rules. Every routine works on the bytes as passed
// (zero bytes and 0x80-0xFF included), never reads outside them, and runs in time linear in its
// input (ReplaceText uses memmem, a linear-time search, and one forward scan for the double-byte
// rule), so megabyte texts cost milliseconds.
#include "support/textrules.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/codepage.h"
#include "support/exceptions.h"
#include "support/posixcompat.h"
#include "support/resstrings.h"

static_assert(LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384,
              "ScanFloat needs long double to be the 80-bit extended format (x86-64)");

namespace {

// The part of text a scan looks at: up to its first zero byte.
std::size_t VisibleLength(const char* data, std::size_t size) {
  const void* zero = std::memchr(data, '\0', size);
  return zero == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(zero) - data);
}

int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Both scans begin alike: blanks (0x20 only), then at most one "+" or "-". Moves i past them.
void SkipBlanksAndSign(const char* s, std::size_t n, std::size_t& i, bool& negative) {
  while (i < n && s[i] == ' ') ++i;
  negative = false;
  if (i < n && (s[i] == '-' || s[i] == '+')) {
    negative = s[i] == '-';
    ++i;
  }
}

}  // namespace

bool ScanInt(const AnsiString& text, std::int32_t& value) {
  const char* s = text.data();
  const std::size_t n = VisibleLength(s, text.size());
  std::size_t i = 0;
  bool negative = false;
  SkipBlanksAndSign(s, n, i, negative);
  bool hex = false;
  if (i < n && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= n) return false;  // no digit: empty text, blanks, a sign or a prefix alone
  if (hex) {
    std::uint32_t acc = 0;
    int significant = 0;
    for (; i < n; ++i) {
      const int d = HexDigit(static_cast<unsigned char>(s[i]));
      if (d < 0) return false;
      if (acc == 0 && d == 0) continue;  // leading zeros do not count
      if (++significant > 8) return false;
      acc = (acc << 4) | static_cast<std::uint32_t>(d);
    }
    if (negative) acc = 0u - acc;
    value = static_cast<std::int32_t>(acc);  // two's complement (C++20)
    return true;
  }
  // Decimal: the magnitude may reach 2147483648 only with a "-".
  const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
  std::uint64_t acc = 0;
  for (; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (!IsDigit(c)) return false;
    acc = acc * 10 + (c - '0');
    if (acc > limit) return false;
  }
  value = negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(acc))
                   : static_cast<std::int32_t>(acc);
  return true;
}

std::int32_t TextToInt(const AnsiString& text) {
  std::int32_t value = 0;
  if (!ScanInt(text, value)) throw EConvertError(FormatResString(&SInvalidInteger, text));
  return value;
}

std::int32_t TextToIntOr(const AnsiString& text, std::int32_t fallback) {
  std::int32_t value = 0;
  return ScanInt(text, value) ? value : fallback;
}

AnsiString IntToText(std::int32_t value) { return std::to_string(value); }

// Floating scan. The syntax is checked first; the value is then the whole number N made of every
// digit of the integer and fraction parts, scaled by 10^p with p = exponent - fraction digits.
// The magnitude is decided by decimal orders before any arithmetic, so no input is too long:
// - N = 0 (or no digits at all) gives 0 whatever p is, unless p >= 5120 (infinity);
// - N itself beyond LDBL_MAX (more than 4933 significant digits, or 4933 digits above it) raises;
// - p >= 5120 gives infinity, p <= -5120 gives 0;
// - otherwise N x 10^p is rounded to nearest by glibc's strtold (correctly rounded for the 80-bit
//   format), which reports a result beyond LDBL_MAX with ERANGE and HUGE_VALL: that raises.
// The sign is applied last, so "-1e6000" gives minus infinity and "-0" gives minus zero.
bool ScanFloat(const AnsiString& text, long double& value) {
  const char* s = text.data();
  const std::size_t n = VisibleLength(s, text.size());
  if (n == 0) return false;
  std::size_t i = 0;
  bool negative = false;
  SkipBlanksAndSign(s, n, i, negative);
  if (i >= n) return false;
  const std::size_t intStart = i;
  while (i < n && IsDigit(static_cast<unsigned char>(s[i]))) ++i;
  const std::size_t intEnd = i;
  std::size_t fracStart = i, fracEnd = i;
  if (i < n && s[i] == '.') {
    fracStart = ++i;
    while (i < n && IsDigit(static_cast<unsigned char>(s[i]))) ++i;
    fracEnd = i;
  }
  constexpr long long kExpCap = 1000000000000LL;  // far beyond any meaningful power
  long long exponent = 0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < n && (s[i] == '-' || s[i] == '+')) {
      expNegative = s[i] == '-';
      ++i;
    }
    if (i >= n) return false;
    for (; i < n; ++i) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (!IsDigit(c)) return false;
      if (exponent < kExpCap) exponent = exponent * 10 + (c - '0');
    }
    if (expNegative) exponent = -exponent;
  }
  if (i != n) return false;  // any other byte

  // The whole number N: its significant digits (leading zeros dropped).
  std::string digits;
  std::size_t fractionDigits = fracEnd - fracStart;
  auto collect = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      if (digits.empty() && s[k] == '0') continue;
      digits.push_back(s[k]);
      if (digits.size() > 4934) return;  // already too large to be a finite N; stop copying
    }
  };
  collect(intStart, intEnd);
  if (digits.size() <= 4934) collect(fracStart, fracEnd);
  const long long power = exponent - static_cast<long long>(fractionDigits);

  long double magnitude;
  if (digits.size() > 4933) {
    throw EOverflow(LoadResString(&SOverflow));  // N >= 10^4933 > LDBL_MAX
  }
  if (digits.size() == 4933) {
    errno = 0;
    const long double whole = std::strtold(digits.c_str(), nullptr);
    if (errno == ERANGE && std::isinf(whole)) throw EOverflow(LoadResString(&SOverflow));
  }
  if (power >= 5120) {
    magnitude = HUGE_VALL;
  } else if (digits.empty() || power <= -5120) {
    magnitude = 0.0L;
  } else {
    const long long order = static_cast<long long>(digits.size()) - 1 + power;  // 10^order <= x
    if (order >= 4933) throw EOverflow(LoadResString(&SOverflow));
    if (order < -4952) {
      magnitude = 0.0L;  // below half the smallest denormal (about 3.6e-4951)
    } else {
      const std::string literal = digits + "e" + std::to_string(power);
      errno = 0;
      magnitude = std::strtold(literal.c_str(), nullptr);
      if (errno == ERANGE && std::isinf(magnitude)) throw EOverflow(LoadResString(&SOverflow));
    }
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

AnsiString ByteOfNumber(std::int32_t value) {
  return AnsiString(1, static_cast<char>(static_cast<std::uint32_t>(value) & 0xFFu));
}

bool TextsEqual(const AnsiString& a, const AnsiString& b) { return a == b; }

int FindPos(const AnsiString& pattern, const AnsiString& text) {
  if (pattern.empty() || text.empty() || pattern.size() > text.size()) return 0;
  const void* hit =
      posixcompat::FindBytes(text.data(), text.size(), pattern.data(), pattern.size());
  if (hit == nullptr) return 0;
  return static_cast<int>(static_cast<const char*>(hit) - text.data()) + 1;
}

AnsiString SubText(const AnsiString& text, std::int64_t index, std::int64_t count) {
  const auto length = static_cast<std::int64_t>(text.size());
  if (length == 0 || count <= 0) return AnsiString();
  if (index < 1) index = 1;
  if (index > length) return AnsiString();
  const std::int64_t available = length - index + 1;
  return text.substr(static_cast<std::size_t>(index - 1),
                     static_cast<std::size_t>(count < available ? count : available));
}

void CutText(AnsiString& text, std::int64_t index, std::int64_t count) {
  const auto length = static_cast<std::int64_t>(text.size());
  if (length == 0 || index < 1 || index > length || count <= 0) return;
  const std::int64_t available = length - index + 1;
  text.erase(static_cast<std::size_t>(index - 1),
             static_cast<std::size_t>(count < available ? count : available));
}

AnsiString TrimBlanks(const AnsiString& text) {
  std::size_t first = 0, last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) --last;
  return text.substr(first, last - first);
}

AnsiString UpperAscii(const AnsiString& text) {
  AnsiString out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  return out;
}

namespace {

// The double-byte search of ReplaceText: the leftmost occurrence of pattern (up to its first zero
// byte) in search[start, end) (end = the first zero byte at or after start) whose first byte is
// not the second byte of a double-byte character, judged from start on. Returns the offset in
// search, or npos.
std::size_t DoubleByteSearch(const std::string& search, std::size_t start, std::size_t end,
                             const char* pattern, std::size_t patternLength) {
  if (patternLength == 0 || start >= end) return std::string::npos;
  const char* base = search.data();
  std::size_t from = start;
  std::size_t cursor = start;   // classification has reached here
  bool cursorIsSecond = false;  // the byte at cursor is a second byte
  while (from < end && end - from >= patternLength) {
    const void* hit = posixcompat::FindBytes(base + from, end - from, pattern, patternLength);
    if (hit == nullptr) return std::string::npos;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
    while (cursor < at) {  // a byte is a second byte when the byte before it is a first byte
      const bool first = !cursorIsSecond && IsLeadByte(static_cast<unsigned char>(base[cursor]));
      cursorIsSecond = first;
      ++cursor;
    }
    if (!cursorIsSecond) return at;
    from = at + 1;  // refused: it starts on a second byte
  }
  return std::string::npos;
}

}  // namespace

AnsiString ReplaceText(const AnsiString& text, const AnsiString& oldPattern,
                       const AnsiString& newPattern, unsigned flags) {
  const bool ignoreCase = (flags & rfIgnoreCase) != 0;
  // The search copies have the lengths of text and of oldPattern (upper-casing keeps lengths),
  // so rest and search are always cut at the same offset: one offset serves both.
  AnsiString upperText, upperOld;
  if (ignoreCase) {
    upperText = UpperCodePage(text);
    upperOld = UpperCodePage(oldPattern);
  }
  const AnsiString& search = ignoreCase ? upperText : text;
  const AnsiString& pattern = ignoreCase ? upperOld : oldPattern;
  const std::size_t patternVisible = VisibleLength(pattern.data(), pattern.size());

  AnsiString result;
  std::size_t offset = 0;  // rest = text[offset..], search = search[offset..]
  std::size_t zero = VisibleLength(search.data(), search.size());  // first zero byte of search
  while (offset < search.size()) {
    if (zero < offset)
      zero = offset + VisibleLength(search.data() + offset, search.size() - offset);
    const std::size_t at = DoubleByteSearch(search, offset, zero, pattern.data(), patternVisible);
    if (at == std::string::npos) break;
    result.append(text, offset, at - offset);
    result += newPattern;
    const std::size_t cut = at + oldPattern.size();
    offset = cut < text.size() ? cut : text.size();
    if ((flags & rfReplaceAll) == 0) break;
  }
  result.append(text, offset, std::string::npos);
  return result;
}

AnsiString FormatWidth(const AnsiString& pattern, const AnsiString& text) {
  // "%" [ "-" ] [ width ] [ "." precision ] "s", with any literal text around it and "%%" for "%".
  // A "-" pads on the right; a precision cuts the text to that many bytes (as Format does). A
  // "%" sequence that is not of this form is copied as it stands.
  AnsiString out;
  const std::size_t n = pattern.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (pattern[i] != '%') {
      out.push_back(pattern[i]);
      continue;
    }
    if (i + 1 < n && pattern[i + 1] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool left = false;
    if (j < n && pattern[j] == '-') {
      left = true;
      ++j;
    }
    std::uint64_t width = 0, precision = 0;
    bool hasPrecision = false, tooWide = false;
    for (; j < n && IsDigit(static_cast<unsigned char>(pattern[j])); ++j) {
      width = width * 10 + static_cast<unsigned>(pattern[j] - '0');
      if (width > 2147483647u) tooWide = true, width = 2147483648u;
    }
    if (j < n && pattern[j] == '.') {
      hasPrecision = true;
      for (++j; j < n && IsDigit(static_cast<unsigned char>(pattern[j])); ++j) {
        precision = precision * 10 + static_cast<unsigned>(pattern[j] - '0');
        if (precision > 2147483647u) tooWide = true, precision = 2147483648u;
      }
    }
    if (j >= n || pattern[j] != 's' || tooWide) {  // not a text conversion: copy it literally
      out.push_back('%');
      continue;
    }
    const std::size_t length =
        hasPrecision && precision < text.size() ? static_cast<std::size_t>(precision) : text.size();
    const std::size_t pad = width > length ? static_cast<std::size_t>(width) - length : 0;
    if (!left) out.append(pad, ' ');
    out.append(text, 0, length);
    if (left) out.append(pad, ' ');
    i = j;
  }
  return out;
}

void SilentAbort() { throw EAbort(LoadResString(&SOperationAborted)); }
