#pragma once
// What a seven-segment display shows of a row text: one digit per byte; digits, blanks and "-"
// light their segments, "." lights the point of the digit before it (or of a blank digit when
// there is none free), every other byte is a blank digit.
#include <string>
#include <string_view>
#include <vector>

namespace ledsim {

// Segment bits: a (top) 1, b (top right) 2, c (bottom right) 4, d (bottom) 8, e (bottom left) 16,
// f (top left) 32, g (middle) 64.
struct TDigit {
  unsigned char Segments = 0;
  bool Point = false;
};

// Exactly width digits (the rest of the text is not shown; missing digits are blank).
std::vector<TDigit> SevenSegmentDigits(std::string_view text, int width);
// The same as text: "1234.5678", "-   12", other bytes as blanks.
std::string SevenSegmentText(std::string_view text, int width);

}  // namespace ledsim
