// The ANSI code page (GBK) of the tool and its conversions to and from Unicode.
//
// Replacement choices (conversions never fail):
// - GBK toward Unicode: a byte sequence glibc's GBK table does not map becomes one U+FFFD. A lead
//   byte (0x81-0xFE) followed by a byte of 0x40-0x7E or 0x80-0xFF takes that byte with it (one
//   U+FFFD for the pair, as the WHATWG GBK decoder does); followed by any other byte (an ASCII
//   control, digit, blank, ...) it alone becomes U+FFFD and the next byte is read afresh. A lead
//   byte at the very end becomes U+FFFD. A lone 0xFF becomes U+FFFD. The byte 0x80 is the euro
//   sign in glibc's GBK table (as in code page 936) and converts to U+20AC.
// - Unicode toward GBK: a character GBK lacks becomes one "?"; so does an unpaired surrogate
// (UTF-16)
//   and every maximal ill-formed subpart of UTF-8 (Unicode 3.9, "U+FFFD substitution of maximal
//   subparts"), so a truncated three-byte sequence gives one "?", a stray continuation byte one
//   "?".
// - Zero bytes convert to U+0000 and back like any other character.
// The converter itself is the system's (support/codepage_backend.h): this file only applies the
// replacement rules around the pieces it refuses.
#include "support/codepage.h"

#include <cstring>
#include <string_view>

#include "support/codepage_backend.h"

namespace {

using codepage_backend::Direction;
using codepage_backend::kGbkToUtf16;
using codepage_backend::kGbkToUtf8;
using codepage_backend::kUtf16ToGbk;
using codepage_backend::kUtf8ToGbk;

// Number of input bytes to pass over at pos, where the converter refused the input (always >= 1).
using SkipRule = std::size_t (*)(const unsigned char* in, std::size_t size, std::size_t pos);

std::size_t SkipGbk(const unsigned char* in, std::size_t size, std::size_t pos) {
  if (IsLeadByte(in[pos]) && pos + 1 < size) {
    const unsigned char next = in[pos + 1];
    if ((next >= 0x40 && next <= 0x7E) || next >= 0x80) return 2;
  }
  return 1;
}

std::size_t SkipUtf16Le(const unsigned char* in, std::size_t size, std::size_t pos) {
  if (pos + 1 >= size) return size - pos;  // an odd trailing byte
  const unsigned unit = in[pos] | (in[pos + 1] << 8);
  if (unit >= 0xD800 && unit <= 0xDBFF && pos + 3 < size) {
    const unsigned low = in[pos + 2] | (in[pos + 3] << 8);
    if (low >= 0xDC00 && low <= 0xDFFF) return 4;  // a whole pair GBK lacks
  }
  return 2;
}

// The length of the well-formed UTF-8 sequence at pos, or of its maximal ill-formed subpart.
std::size_t SkipUtf8(const unsigned char* in, std::size_t size, std::size_t pos) {
  const unsigned char b = in[pos];
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  std::size_t taken = 1;
  for (std::size_t k = 0; k < need; ++k) {
    if (pos + taken >= size) break;
    const unsigned char c = in[pos + taken];
    const unsigned char l = (k == 0) ? lo : 0x80, h = (k == 0) ? hi : 0xBF;
    if (c < l || c > h) break;
    ++taken;
  }
  return taken;
}

// Without a converter in the system: ASCII passes, everything else is replaced piece by piece.
std::string ConvertAsciiOnly(Direction direction, const unsigned char* in, std::size_t size,
                             SkipRule skip, std::string_view replacement, std::size_t* refusedAt) {
  std::string out;
  for (std::size_t pos = 0; pos < size;) {
    if (in[pos] < 0x80) {
      if (direction == kUtf16ToGbk) {
        const std::size_t n = skip(in, size, pos);
        if (n == 2 && in[pos + 1] == 0) {
          out.push_back(static_cast<char>(in[pos]));
        } else if (refusedAt != nullptr) {
          *refusedAt = pos;
          return out;
        } else {
          out.append(replacement);
        }
        pos += n;
        continue;
      }
      out.push_back(static_cast<char>(in[pos]));
      if (direction == kGbkToUtf16) out.push_back('\0');
      ++pos;
    } else {
      if (refusedAt != nullptr) {
        *refusedAt = pos;
        return out;
      }
      out.append(replacement);
      pos += skip(in, size, pos);
    }
  }
  return out;
}

// Runs the whole input through the system's converter; every refused piece becomes replacement.
// With refusedAt, the conversion stops at the first refused piece instead and stores its input
// offset there.
std::string Convert(Direction direction, const unsigned char* in, std::size_t size, SkipRule skip,
                    std::string_view replacement, std::size_t* refusedAt = nullptr) {
  std::string out;
  std::size_t pos = 0;
  while (pos < size) {
    bool available = true;
    pos = codepage_backend::ConvertRun(direction, in, size, pos, out, &available);
    if (!available) return ConvertAsciiOnly(direction, in, size, skip, replacement, refusedAt);
    if (pos >= size) break;
    if (refusedAt != nullptr) {
      *refusedAt = pos;
      break;
    }
    out.append(replacement);
    pos += skip(in, size, pos);
  }
  return out;
}

const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

constexpr std::string_view kReplacementUtf16Le("\xFD\xFF", 2);
constexpr std::string_view kReplacementUtf8("\xEF\xBF\xBD", 3);
constexpr std::string_view kQuestion("?", 1);

unsigned char FoldLower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 0x20) : c;
}

}  // namespace

bool IsLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

bool IsSecondByte(const AnsiString& text, std::size_t index) {
  if (index >= text.size()) return false;
  std::size_t run = 0;
  for (std::size_t i = index; i > 0 && IsLeadByte(static_cast<unsigned char>(text[i - 1])); --i)
    ++run;
  return (run % 2) == 1;
}

AnsiString UpperCodePage(const AnsiString& text) {
  AnsiString out(text);
  const std::size_t n = out.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (IsLeadByte(c)) {
      ++i;  // first byte of a double-byte character: the pair stays as it is
      continue;
    }
    if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 0x20);
  }
  return out;
}

int CompareTextLocale(const AnsiString& a, const AnsiString& b) {
  // Byte order after folding "A"-"Z" to "a"-"z" (outside double-byte characters), so that the
  // punctuation between "Z" and "a" sorts before the letters, as in a locale collation; digits
  // compare one by one (no numeric runs). A text that is a prefix of the other sorts first.
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  bool secondA = false, secondB = false;  // the byte is the second of a double-byte character
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    const bool leadA = !secondA && IsLeadByte(ca);
    const bool leadB = !secondB && IsLeadByte(cb);
    if (!secondA) ca = FoldLower(ca);
    if (!secondB) cb = FoldLower(cb);
    if (ca != cb) return ca < cb ? -1 : 1;
    secondA = leadA;
    secondB = leadB;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::u16string GbkToUtf16(const AnsiString& text) {
  const std::string bytes =
      Convert(kGbkToUtf16, Bytes(text), text.size(), &SkipGbk, kReplacementUtf16Le);
  std::u16string out(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return out;
}

AnsiString Utf16ToGbk(const std::u16string& text) {
  std::string bytes(text.size() * 2, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return Convert(kUtf16ToGbk, Bytes(bytes), bytes.size(), &SkipUtf16Le, kQuestion);
}

std::string GbkToUtf8(const AnsiString& text) {
  return Convert(kGbkToUtf8, Bytes(text), text.size(), &SkipGbk, kReplacementUtf8);
}

AnsiString Utf8ToGbk(const std::string& text) {
  return Convert(kUtf8ToGbk, Bytes(text), text.size(), &SkipUtf8, kQuestion);
}

std::size_t FirstUnconvertibleUtf16(const std::u16string& text) {
  std::string bytes(text.size() * 2, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  std::size_t at = std::u16string::npos;
  (void)Convert(kUtf16ToGbk, Bytes(bytes), bytes.size(), &SkipUtf16Le, kQuestion, &at);
  return at == std::u16string::npos ? at : at / 2;
}

std::size_t FirstUnconvertibleUtf8(const std::string& text) {
  std::size_t at = std::string::npos;
  (void)Convert(kUtf8ToGbk, Bytes(text), text.size(), &SkipUtf8, kQuestion, &at);
  return at;
}

std::size_t FirstInvalidGbk(const AnsiString& text) {
  std::size_t at = AnsiString::npos;
  (void)Convert(kGbkToUtf16, Bytes(text), text.size(), &SkipGbk, kReplacementUtf16Le, &at);
  return at;
}

std::size_t Utf8SequenceLength(const std::string& text, std::size_t offset) {
  if (offset >= text.size()) return 0;
  const unsigned char lead = static_cast<unsigned char>(text[offset]);
  const std::size_t taken = SkipUtf8(Bytes(text), text.size(), offset);
  const std::size_t need = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return taken == need && (lead < 0x80 || lead >= 0xC2) && lead <= 0xF4 ? taken : 0;
}
