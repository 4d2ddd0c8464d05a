/*
 * Turns row text into exactly width digits with the segment table below, and SevenSegmentText
 * reads them back to characters through Shown.
 */
#include "tools/ledsim/segments.h"

namespace ledsim {
namespace {

constexpr unsigned char kDigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                              0x6D, 0x7D, 0x07, 0x7F, 0x6F};
constexpr unsigned char kMinus = 0x40;

// The character a digit shows: '0'..'9', '-' or ' '.
char Shown(const TDigit& digit) {
  for (int d = 0; d < 10; ++d) {
    if (digit.Segments == kDigitSegments[d]) return static_cast<char>('0' + d);
  }
  return digit.Segments == kMinus ? '-' : ' ';
}

}  // namespace

std::vector<TDigit> SevenSegmentDigits(std::string_view text, int width) {
  std::vector<TDigit> digits;
  if (width <= 0) return digits;
  const auto limit = static_cast<std::size_t>(width);
  for (const char c : text) {
    if (c == '.') {
      // A '.' lights the previous digit's point unless that point is lit already: "1..2" gives 1
      // with its point, then a blank digit with a point, then 2.
      if (!digits.empty() && !digits.back().Point) {
        digits.back().Point = true;
        continue;
      }
      if (digits.size() == limit) break;
      digits.push_back({0, true});
      continue;
    }
    if (digits.size() == limit) break;
    TDigit digit;
    if (c >= '0' && c <= '9') digit.Segments = kDigitSegments[c - '0'];
    if (c == '-') digit.Segments = kMinus;
    digits.push_back(digit);
  }
  // The loop stops at the limit, so this only pads with blank digits when the text ran out.
  digits.resize(limit);
  return digits;
}

std::string SevenSegmentText(std::string_view text, int width) {
  std::string shown;
  for (const TDigit& digit : SevenSegmentDigits(text, width)) {
    shown += Shown(digit);
    if (digit.Point) shown += '.';
  }
  return shown;
}

}  // namespace ledsim
