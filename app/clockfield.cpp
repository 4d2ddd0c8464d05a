/*
 * Expands a clock format into text or BCD bytes for the TIME field. Scan walks the format once,
 * reporting each recognized part and each other character. HasClockPart only notes that a part was
 * seen, while FormatClock writes each part's value from TLocalTime and copies the rest unchanged.
 */
#include "app/clockfield.h"

#include <string_view>

#include "support/codepage.h"

namespace {

struct TPart {
  std::string_view Text;
  int Digits;  // 4, 2 or 1
};

// Tried in this order, so "YYYY" is taken before "YY". Matching is case-sensitive, so "MM" is the
// month and "mm" the minute.
constexpr TPart kParts[] = {{"YYYY", 4}, {"YY", 2}, {"MM", 2}, {"DD", 2},
                            {"hh", 2},   {"mm", 2}, {"ss", 2}, {"W", 1}};

int ValueOf(std::string_view part, const TLocalTime& time) {
  if (part == "YYYY") return time.Year % 10000;
  if (part == "YY") return time.Year % 100;
  if (part == "MM") return time.Month;
  if (part == "DD") return time.Day;
  if (part == "hh") return time.Hour;
  if (part == "mm") return time.Minute;
  if (part == "ss") return time.Second;
  // The only remaining part, "W", gives the weekday.
  return time.Weekday;
}

// Calls part(TPart, index) for every part and literal(index, length) for every other piece.
template <typename OnPart, typename OnLiteral>
void Scan(std::string_view format, OnPart onPart, OnLiteral onLiteral) {
  std::size_t i = 0;
  while (i < format.size()) {
    bool matched = false;
    for (const TPart& part : kParts) {
      if (format.substr(i, part.Text.size()) == part.Text) {
        onPart(part);
        i += part.Text.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    // A lead byte is copied together with the byte after it, so a second byte that equals a letter
    // such as "W" is never read as a part.
    const std::size_t length =
        IsLeadByte(static_cast<unsigned char>(format[i])) && i + 1 < format.size() ? 2 : 1;
    onLiteral(format.substr(i, length));
    i += length;
  }
}

}  // namespace

bool HasClockPart(const AnsiString& format) {
  bool found = false;
  Scan(
      format, [&](const TPart&) { found = true; }, [](std::string_view) {});
  return found;
}

AnsiString FormatClock(const AnsiString& format, bool bcd, const TLocalTime& time) {
  AnsiString out;
  Scan(
      format,
      [&](const TPart& part) {
        const int value = ValueOf(part.Text, time);
        if (part.Digits == 1) {
          // BCD writes the weekday as its raw byte value; text writes it as one digit character.
          out += static_cast<char>(bcd ? value : '0' + value);
          return;
        }
        // Two-digit groups, most significant first (YYYY: the century, then the year).
        for (int group = part.Digits / 2 - 1; group >= 0; --group) {
          // YYYY gives group 1 then group 0: 2024 becomes 20 and 24, written as "2024", or as
          // bytes 0x20 0x24 in BCD; hour 9 gives "09" or 0x09.
          const int pair = (group == 1 ? value / 100 : value) % 100;
          if (bcd) {
            out += static_cast<char>(((pair / 10) << 4) | (pair % 10));
          } else {
            out += static_cast<char>('0' + pair / 10);
            out += static_cast<char>('0' + pair % 10);
          }
        }
      },
      [&](std::string_view literal) { out += literal; });
  return out;
}
