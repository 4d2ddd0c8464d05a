/*
 * UTF-16 text is turned into UTF-8 one unit at a time for lookup keys, and catalogue bytes are
 * decoded back with a CR put before each bare LF. A malformed sequence empties the output and
 * gives false.
 */
#include "i18n/utf8rules.h"

namespace {
void AppendUnit(std::string& out, char16_t unit) {
  if (unit < 0x80) {
    out.push_back(static_cast<char>(unit));
  } else if (unit < 0x800) {
    // Two bytes carry 5 + 6 bits: U+00E9 gives 0xC3 0xA9.
    out.push_back(static_cast<char>(0xC0 | (unit >> 6)));
    out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
  } else {
    // A surrogate half is encoded like any other unit: 0xD83D gives 0xED 0xA0 0xBD.
    out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
    out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
  }
}

bool IsFollowing(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

// A well-formed four-byte sequence at bytes[i]: lead 0xF0..0xF4, the second byte limited so that
// the code point lies in U+10000..U+10FFFF, then two following bytes.
bool IsFourByteSequence(std::string_view bytes, std::size_t i) {
  // Callers pass i < size, so the subtraction cannot wrap. Fewer than four bytes left is not a
  // four-byte sequence.
  if (bytes.size() - i < 4) return false;
  const auto lead = static_cast<unsigned char>(bytes[i]);
  const auto second = static_cast<unsigned char>(bytes[i + 1]);
  // The tighter second-byte bounds exclude overlong forms after 0xF0 and code points above
  // U+10FFFF after 0xF4.
  const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
  return lead >= 0xF0 && lead <= 0xF4 && second >= low && second <= high &&
         IsFollowing(static_cast<unsigned char>(bytes[i + 2])) &&
         IsFollowing(static_cast<unsigned char>(bytes[i + 3]));
}
}  // namespace

std::string EncodeUtf8Units(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char16_t unit : text) AppendUnit(out, unit);
  return out;
}

std::string EncodeLookupKey(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (char16_t unit : text) {
    if (unit != 13) AppendUnit(out, unit);
  }
  return out;
}

bool DecodeTranslation(std::string_view bytes, std::u16string& out) {
  out.clear();
  out.reserve(bytes.size());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      // The CR is added only when the LF does not follow a CR byte: "a\nb" gives "a\r\nb", and
      // "a\r\nb" stays as it is.
      if (lead == 10 && (i == 0 || bytes[i - 1] != 13)) out.push_back(13);
      out.push_back(lead);
      ++i;
    } else if (lead >= 0xF0 && IsFourByteSequence(bytes, i)) {
      // F0 9F 98 80 gives U+1F600; its offset 0xF600 gives the pair 0xD83D, 0xDE00.
      const char32_t point = (char32_t{lead} & 0x07) << 18 |
                             (static_cast<unsigned char>(bytes[i + 1]) & 0x3Fu) << 12 |
                             (static_cast<unsigned char>(bytes[i + 2]) & 0x3Fu) << 6 |
                             (static_cast<unsigned char>(bytes[i + 3]) & 0x3Fu);
      const char32_t offset = point - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
      i += 4;
    } else if (lead >= 0xE0) {
      if (n - i < 3 || !IsFollowing(static_cast<unsigned char>(bytes[i + 1])) ||
          !IsFollowing(static_cast<unsigned char>(bytes[i + 2]))) {
        out.clear();
        return false;
      }
      out.push_back(static_cast<char16_t>((lead & 0x0F) << 12 |
                                          (static_cast<unsigned char>(bytes[i + 1]) & 0x3F) << 6 |
                                          (static_cast<unsigned char>(bytes[i + 2]) & 0x3F)));
      i += 3;
    } else {
      if (n - i < 2 || !IsFollowing(static_cast<unsigned char>(bytes[i + 1]))) {
        out.clear();
        return false;
      }
      out.push_back(static_cast<char16_t>((lead & 0x1F) << 6 |
                                          (static_cast<unsigned char>(bytes[i + 1]) & 0x3F)));
      i += 2;
    }
  }
  return true;
}
