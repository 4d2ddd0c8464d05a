// The code page converter on Windows: code page 936 through MultiByteToWideChar and
// WideCharToMultiByte, one character at a time, so that the first piece the code page refuses is
// found exactly (a whole-text call only says that something failed). ASCII bytes pass without a
// call. Code page 936 maps GBK's user-defined areas (0xAAA1-0xAFFE, 0xF8A1-0xFEFE, 0xA140-0xA7A0)
// to the private use area U+E000-U+F8FF; GBK proper has no characters there, so those pairs are
// refused in both directions, as on Linux. Thread-safe: nothing is kept between calls.
#include <windows.h>

#include "support/codepage_backend.h"

namespace codepage_backend {
namespace {

constexpr UINT kCodePage = 936;

bool PrivateUse(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

void AppendUtf16(std::string& out, char16_t unit) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>(unit >> 8));
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// One GBK character (one or two bytes) at pos as UTF-16 units; 0 when the code page refuses it.
int DecodeGbk(const unsigned char* in, std::size_t size, std::size_t pos, wchar_t* units,
              std::size_t* length) {
  for (std::size_t n = 1; n <= 2 && pos + n <= size; ++n) {
    const int got =
        MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS,
                            reinterpret_cast<const char*>(in + pos), static_cast<int>(n), units, 2);
    if (got == 1 && PrivateUse(units[0])) return 0;
    if (got > 0) {
      *length = n;
      return got;
    }
    if (in[pos] < 0x81 || in[pos] > 0xFE) break;  // only a lead byte may take a second byte
  }
  return 0;
}

// One Unicode character at pos: its code point and its length in input bytes; false for an
// ill-formed or incomplete piece.
bool DecodeUnicode(Direction direction, const unsigned char* in, std::size_t size, std::size_t pos,
                   char32_t* c, std::size_t* length) {
  if (direction == kUtf16ToGbk) {
    if (pos + 1 >= size) return false;
    const char32_t unit = in[pos] | (in[pos + 1] << 8);
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
    if (unit < 0xD800 || unit > 0xDBFF) {
      *c = unit;
      *length = 2;
      return true;
    }
    if (pos + 3 >= size) return false;
    const char32_t low = in[pos + 2] | (in[pos + 3] << 8);
    if (low < 0xDC00 || low > 0xDFFF) return false;
    *c = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    *length = 4;
    return true;
  }
  const unsigned char b = in[pos];
  std::size_t need;
  char32_t value;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b < 0x80) {
    need = 0;
    value = b;
  } else if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
    value = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    value = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    value = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return false;
  }
  if (pos + need >= size) return false;  // incomplete at the end
  for (std::size_t k = 1; k <= need; ++k) {
    const unsigned char next = in[pos + k];
    if (next < (k == 1 ? lo : 0x80) || next > (k == 1 ? hi : 0xBF)) return false;
    value = (value << 6) | (next & 0x3F);
  }
  *c = value;
  *length = need + 1;
  return true;
}

// The GBK bytes of one code point; 0 when the code page lacks it.
int EncodeGbk(char32_t c, char* bytes) {
  wchar_t units[2];
  int count = 1;
  if (c >= 0x10000) {
    units[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
    units[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    count = 2;
  } else {
    units[0] = static_cast<wchar_t>(c);
  }
  if (PrivateUse(c)) return 0;
  BOOL usedDefault = FALSE;
  const int got = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, units, count, bytes, 4,
                                      nullptr, &usedDefault);
  return usedDefault ? 0 : got;
}

}  // namespace

std::size_t ConvertRun(Direction direction, const unsigned char* in, std::size_t size,
                       std::size_t pos, std::string& out, bool* available) {
  *available = true;
  const bool fromGbk = direction == kGbkToUtf16 || direction == kGbkToUtf8;
  while (pos < size) {
    if (fromGbk) {
      wchar_t units[2];
      std::size_t length = 1;
      int count;
      if (in[pos] < 0x80) {
        units[0] = in[pos];
        count = 1;
      } else {
        count = DecodeGbk(in, size, pos, units, &length);
        if (count == 0) return pos;
      }
      if (direction == kGbkToUtf16) {
        for (int i = 0; i < count; ++i) AppendUtf16(out, static_cast<char16_t>(units[i]));
      } else {
        char32_t c = units[0];
        if (count == 2) c = 0x10000 + ((c - 0xD800) << 10) + (units[1] - 0xDC00);
        AppendUtf8(out, c);
      }
      pos += length;
    } else {
      char32_t c = 0;
      std::size_t length = 0;
      if (!DecodeUnicode(direction, in, size, pos, &c, &length)) return pos;
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
      } else {
        char bytes[4];
        const int got = EncodeGbk(c, bytes);
        if (got <= 0) return pos;
        out.append(bytes, static_cast<std::size_t>(got));
      }
      pos += length;
    }
  }
  return pos;
}

}  // namespace codepage_backend
