// The text and number conversion rules, one table per routine.
#include "support/textrules.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include "support/exceptions.h"
#include "support/resstrings.h"

namespace {

using namespace std::string_literals;

// ---------------------------------------------------------------------------------------------
// The integer scan

struct IntCase {
  std::string text;
  bool ok;
  std::int32_t value;  // when ok
};

// Decimal text must fit a signed 32-bit value. Hexadecimal text after "$", "x" or "0x" may have up
// to eight significant digits and is read as a 32-bit pattern. So $FFFFFFFF is -1, -$FFFFFFFF
// negates that to 1, and -$80000000 wraps back to INT32_MIN. Only leading spaces are skipped, one
// sign may stand before the prefix, and nothing but a zero byte may follow the digits.
TEST(ScanInt, FollowsTheRules) {
  // clang-format off
  const IntCase cases[] = {
      // decimal
      {"123", true, 123},
      {"  -42", true, -42},
      {"+7", true, 7},
      {"007", true, 7},
      {"0", true, 0},
      {"-0", true, 0},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"00000000000000000000002147483647", true, 2147483647},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      // hexadecimal prefixes: "$", "x", "X", "0x", "0X"
      {"$1B", true, 27},
      {"x1B", true, 27},
      {"X1b", true, 27},
      {"0x1b", true, 27},
      {"0X1B", true, 27},
      {"-$10", true, -16},
      {"+$10", true, 16},
      {" $a", true, 10},
      {"$FFFFFFFF", true, -1},
      {"$80000000", true, INT32_MIN},
      {"-$FFFFFFFF", true, 1},
      {"-$80000000", true, INT32_MIN},
      {"$7FFFFFFF", true, INT32_MAX},
      {"$000000001", true, 1},
      {"$0000000000000000FFFFFFFF", true, -1},
      {"$00000000", true, 0},
      {"$100000000", false, 0},
      {"$123456789", false, 0},
      {"0x0x1", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"x", false, 0},
      {"-$", false, 0},
      {"$G", false, 0},
      {"$-1", false, 0},
      {"$ 1", false, 0},
      // no digits, signs, blanks
      {"", false, 0},
      {" ", false, 0},
      {"   ", false, 0},
      {"-", false, 0},
      {"+", false, 0},
      {"+-1", false, 0},
      {"--1", false, 0},
      {"- 1", false, 0},
      {"\t1", false, 0},
      {"\n1", false, 0},
      // nothing may follow the digits
      {"12 ", false, 0},
      {"1.5", false, 0},
      {"1e3", false, 0},
      {"1B", false, 0},
      {" 12x", false, 0},
      {"12\xA1", false, 0},
      {"08", true, 8},  // no octal
      // the scan stops at a zero byte
      {"12\0" "34"s, true, 12},
      {"\0" "12"s, false, 0},
      {"$1\0zz"s, true, 1},
      {"-\0" "1"s, false, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    // The value starts at 12345, so a refused text can be seen to leave it untouched.
    std::int32_t value = 12345;
    EXPECT_EQ(ScanInt(c.text, value), c.ok) << "'" << c.text << "'";
    EXPECT_EQ(value, c.ok ? c.value : 12345) << "'" << c.text << "'";
  }
}

// A megabyte of leading zeros still scans to 42 or 255, so leading zeros do not count toward
// overflow. A megabyte of nines overflows, and a megabyte of spaces has no digits at all.
TEST(ScanInt, MegabyteTexts) {
  std::string zeros(1 << 20, '0');
  std::int32_t v = 0;
  EXPECT_TRUE(ScanInt(zeros + "42", v));
  EXPECT_EQ(v, 42);
  EXPECT_TRUE(ScanInt("$" + zeros + "ff", v));
  EXPECT_EQ(v, 255);
  EXPECT_FALSE(ScanInt(std::string(1 << 20, ' '), v));
  EXPECT_FALSE(ScanInt(std::string(1 << 20, '9'), v));
}

// TextToInt returns ScanInt's value for accepted texts, hexadecimal prefixes and INT32_MIN
// included.
TEST(TextToInt, ReturnsTheScannedValue) {
  EXPECT_EQ(TextToInt("123"), 123);
  EXPECT_EQ(TextToInt("  -42"), -42);
  EXPECT_EQ(TextToInt("0X1B"), 27);
  EXPECT_EQ(TextToInt("-2147483648"), INT32_MIN);
}

struct ConvertErrorCase {
  std::string text;
  std::string message;
};

// The message quotes the text exactly as passed, with no trimming and no format expansion, so
// "%s%d%%" appears unchanged.
TEST(TextToInt, RaisesEConvertErrorWithTheTextAsPassed) {
  // clang-format off
  const ConvertErrorCase cases[] = {
      {"", "'' is not a valid integer value"},
      {" 12x", "' 12x' is not a valid integer value"},
      {"2147483648", "'2147483648' is not a valid integer value"},
      {"12 ", "'12 ' is not a valid integer value"},
      {"\t1", "'\t1' is not a valid integer value"},
      {"1.5", "'1.5' is not a valid integer value"},
      {"1e3", "'1e3' is not a valid integer value"},
      {"+-1", "'+-1' is not a valid integer value"},
      {"$", "'$' is not a valid integer value"},
      {"0x", "'0x' is not a valid integer value"},
      {"1B", "'1B' is not a valid integer value"},
      {"$123456789", "'$123456789' is not a valid integer value"},
      {"\xD6\xD0", "'\xD6\xD0' is not a valid integer value"},
      // the whole text, zero bytes included, although the scan stopped at the zero byte
      {"x\0" "12"s, "'x\0" "12' is not a valid integer value"s},
      {"%s%d%%", "'%s%d%%' is not a valid integer value"},  // the text is not a format
  };
  // clang-format on
  for (const auto& c : cases) {
    try {
      TextToInt(c.text);
      ADD_FAILURE() << "no error for '" << c.text << "'";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message, c.message);
      // what() returns a C string, so it carries the message only up to its first zero byte, while
      // Message keeps the whole text.
      EXPECT_EQ(std::string(e.what()), c.message.substr(0, c.message.find('\0')));
    }
  }
}

TEST(TextToInt, AMegabyteTextIsQuotedWhole) {
  const std::string text(1 << 20, 'z');
  try {
    TextToInt(text);
    FAIL();
  } catch (const EConvertError& e) {
    // No limit shortens the quoted text: the size is 1048576 plus the 31 bytes of the message for
    // an empty text.
    EXPECT_EQ(e.Message.size(),
              text.size() + std::string("'' is not a valid integer value").size());
  }
}

// TextToIntOr returns the fallback instead of raising for any text ScanInt refuses, such as "12 "
// or a lone zero byte, while "0x10" still gives 16.
TEST(TextToIntOr, GivesTheDefaultWhenTheScanFails) {
  // clang-format off
  const struct {
    std::string text;
    std::int32_t fallback, result;
  } cases[] = {
      {"abc", 8, 8}, {"0x10", 8, 16}, {"", -1, -1}, {"12 ", 0, 0}, {"-5", 9, -5}, {"\0"s, 3, 3},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(TextToIntOr(c.text, c.fallback), c.result) << c.text;
}

// Plain decimal form, with no padding and no plus sign; INT32_MIN is written in full.
TEST(IntToText, DecimalDigitsWithAMinus) {
  const struct {
    std::int32_t value;
    const char* text;
  } cases[] = {{0, "0"},
               {7, "7"},
               {-7, "-7"},
               {100, "100"},
               {INT32_MAX, "2147483647"},
               {INT32_MIN, "-2147483648"}};
  for (const auto& c : cases) EXPECT_EQ(IntToText(c.value), c.text);
}

// ---------------------------------------------------------------------------------------------
// The floating scan

struct FloatCase {
  std::string text;
  bool ok;
  long double value;  // when ok
};

// An optional sign, digits with at most one point, and an exponent mark are accepted. The mark
// needs at least one digit after its optional sign. The digits before the mark may be missing
// altogether, so ".", "E5" and ".e5" read as 0 and "-." as negative zero. Hexadecimal, commas,
// inf, nan, a leading tab and trailing bytes are refused.
TEST(ScanFloat, SyntaxAndValue) {
  const long double inf = HUGE_VALL;
  // clang-format off
  const FloatCase cases[] = {
      {"5", true, 5.0L},
      {" 12", true, 12.0L},
      {"1.5", true, 1.5L},
      {".5", true, 0.5L},
      {"5.", true, 5.0L},
      {".", true, 0.0L},
      {"-.", true, -0.0L},
      {"-5", true, -5.0L},
      {"+5", true, 5.0L},
      {"1e3", true, 1000.0L},
      {"1E+3", true, 1000.0L},
      {"25e-1", true, 2.5L},
      {"E5", true, 0.0L},
      {"e5", true, 0.0L},
      {".e5", true, 0.0L},
      {"007", true, 7.0L},
      {"0.1", true, 0.1L},
      {"123.456e2", true, 12345.6L},
      {"1e4932", true, 1e4932L},
      {"1.18e4932", true, 1.18e4932L},
      {"1e-4951", true, 0.0L},         // below half the smallest denormal: 0
      {"4e-4951", true, 3.64519953188247460253e-4951L},  // the smallest denormal
      {"1e5119", false, 0},  // (raises, checked below)
      {"1e5120", true, inf},
      {"1e6000", true, inf},
      {"-1e6000", true, -inf},
      {"0e5000", true, 0.0L},
      {"0e6000", true, inf},  // a scaling power of 5120 or more is infinity whatever the digits
      {"1e-5120", true, 0.0L},
      {"1e-6000", true, 0.0L},
      {"1e99999999999999999999999999", true, inf},
      {"1e-99999999999999999999999999", true, 0.0L},
      // failures
      {"", false, 0},
      {" ", false, 0},
      {"-", false, 0},
      {"+", false, 0},
      {"e", false, 0},
      {"1e", false, 0},
      {"1e+", false, 0},
      {"1.2.3", false, 0},
      {"12 ", false, 0},
      {"1,5", false, 0},
      {"$1B", false, 0},
      {"0x1B", false, 0},
      {"1e5.5", false, 0},
      {"+-1", false, 0},
      {"\t1", false, 0},
      {"1e--1", false, 0},
      {"inf", false, 0},
      {"nan", false, 0},
      {"1\xA1", false, 0},
      // the scan stops at a zero byte
      {"1.5\0zz"s, true, 1.5L},
      {"\0" "1"s, false, 0},
      {"1e\0" "5"s, false, 0},
  };
  // clang-format on
  for (const auto& c : cases) {
    // 1e5119 raises EOverflow instead of returning a flag, so it is checked in the overflow test.
    if (c.text == "1e5119") continue;
    // 42 marks an untouched value: a refused text must not change it.
    long double value = 42.0L;
    EXPECT_EQ(ScanFloat(c.text, value), c.ok) << "'" << c.text << "'";
    if (!c.ok) {
      EXPECT_EQ(value, 42.0L) << "'" << c.text << "'";
      continue;
    }
    EXPECT_EQ(value, c.value) << "'" << c.text << "'";
    // EXPECT_EQ finds -0.0 and 0.0 equal, so the sign bit is compared separately; "-." must give
    // negative zero.
    EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << "'" << c.text << "'";
  }
}

TEST(ScanFloat, TheWholeNumberIsScaledByTheExponentMinusTheFractionDigits) {
  // 1.1 read as 11 x 10^-1, correctly rounded in the 80-bit format
  long double v = 0;
  ASSERT_TRUE(ScanFloat("1.1", v));
  EXPECT_EQ(v, 1.1L);
  ASSERT_TRUE(ScanFloat("0.30000000000000000001", v));
  EXPECT_EQ(v, 0.30000000000000000001L);
  // 5000 fraction zeros and an exponent of 5000 cancel: the number is 1
  ASSERT_TRUE(ScanFloat("0." + std::string(4999, '0') + "1e5000", v));
  // The exponent alone would overflow, so this passes only because the 5000 fraction digits are
  // subtracted from it first, leaving a scale of 0.
  EXPECT_EQ(v, 1.0L);
  // one whole number of 4000 digits scaled down
  ASSERT_TRUE(ScanFloat("1" + std::string(4000, '0') + "e-4000", v));
  // The 4001-digit whole number fits the extended range, so it is built first and divided by
  // 10^4000 afterwards.
  EXPECT_EQ(v, 1.0L);
}

struct OverflowCase {
  const char* rule;
  std::string text;
};

// EOverflow comes from two places. A result that lands beyond the largest extended value raises
// when the scaling power is below 5120. A run of digits whose whole number alone exceeds the range
// raises before any exponent is applied, even one that would scale it to 0 or to infinity.
TEST(ScanFloat, RaisesEOverflowBeyondTheExtendedRange) {
  // clang-format off
  const OverflowCase cases[] = {
      {"scaled beyond", "1e5000"},
      {"just beyond the largest extended value", "1.19e4932"},
      {"the digits of a scaling below 5120", "1e5119"},
      {"a negative value", "-1e5000"},
      {"the digits themselves, scaled down afterwards", "1" + std::string(5000, '0') + "e-5000"},
      {"the digits themselves, even when scaled to 0", "1" + std::string(5000, '0') + "e-6000"},
      {"the digits themselves, even when scaled to infinity",
       "1" + std::string(5000, '0') + "e6000"},
      {"4933 digits above the largest value", "2" + std::string(4932, '0')},
      {"a megabyte of digits", std::string(1 << 20, '7')},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Preset to 42 to show that a raise leaves the value unwritten.
    long double value = 42.0L;
    try {
      ScanFloat(c.text, value);
      ADD_FAILURE() << c.rule;
    } catch (const EOverflow& e) {
      EXPECT_EQ(e.Message, "Floating point overflow") << c.rule;
      EXPECT_EQ(value, 42.0L) << c.rule;
    }
  }
  long double value = 0;
  // A 2 followed by 4932 zeros overflows, while a 1 followed by 4932 zeros gives 1e4932, so the
  // limit falls between them.
  EXPECT_TRUE(ScanFloat("1" + std::string(4932, '0'), value));  // 4933 digits within the range
  EXPECT_EQ(value, 1e4932L);
  // Zeros before the first nonzero digit raise nothing, however many there are, so a megabyte of
  // them gives 0 or 1 rather than an overflow.
  EXPECT_TRUE(ScanFloat("0." + std::string(1 << 20, '0') + "1", value));  // far below: 0
  EXPECT_EQ(value, 0.0L);
  EXPECT_TRUE(ScanFloat(std::string(1 << 20, '0') + "1", value));  // leading zeros are free
  EXPECT_EQ(value, 1.0L);
}

// ---------------------------------------------------------------------------------------------
// Bytes, equality and positions

TEST(ByteOfNumber, TheLowEightBits) {
  // ByteOfNumber keeps the low eight bits as a one-byte text. For example, 300 is 0x12C, which
  // gives 0x2C = 44, and -1 is all ones, which gives 255.
  const struct {
    std::int32_t value;
    unsigned char byte;
  } cases[] = {{65, 'A'},  {300, 44},      {256, 0},         {-1, 255}, {0, 0},
               {255, 255}, {INT32_MIN, 0}, {INT32_MAX, 255}, {-256, 0}, {27, 27}};
  for (const auto& c : cases) {
    const std::string b = ByteOfNumber(c.value);
    ASSERT_EQ(b.size(), 1u) << c.value;
    EXPECT_EQ(static_cast<unsigned char>(b[0]), c.byte) << c.value;
  }
}

TEST(TextsEqual, SameLengthAndSameBytes) {
  EXPECT_TRUE(TextsEqual("", ""));
  EXPECT_TRUE(TextsEqual("abc", "abc"));
  EXPECT_FALSE(TextsEqual("abc", "ABC"));
  // The lengths differ, so a trailing zero byte makes the texts unequal; the comparison does not
  // stop at zero bytes.
  EXPECT_FALSE(TextsEqual("a", "a\0"s));
  EXPECT_TRUE(TextsEqual("a\0b"s, "a\0b"s));
  EXPECT_FALSE(TextsEqual("a\0b"s, "a\0c"s));
  EXPECT_FALSE(TextsEqual("\xD6\xD0", "\xD6\xD1"));
}

// Positions are 1-based, and 0 means not found, which includes an empty pattern or an empty text.
// Bytes match exactly, case included, and unlike ReplaceText there is no double-byte rule, so a
// 0x5C after 0x95 is found.
TEST(FindPos, LeftmostOccurrenceByteForByte) {
  // clang-format off
  const struct {
    std::string pattern, text;
    int pos;
  } cases[] = {
      {",", "27,81", 3},
      {"--", "1-- Clear", 2},
      {"", "abc", 0},
      {"a", "", 0},
      {"", "", 0},
      {"A", "abc", 0},
      {"abc", "ab", 0},
      {"b", "abcb", 2},
      {"c\0d"s, "abc\0d"s, 3},          // zero bytes are ordinary bytes here
      {"d", "abc\0d"s, 5},
      {"\x5C", "\x95\x5C\x5C", 2},     // no double-byte rule
      {"'", "h'1'", 2},
  };
  // clang-format on
  for (const auto& c : cases)
    EXPECT_EQ(FindPos(c.pattern, c.text), c.pos) << c.pattern << "|" << c.text;
}

// The index is 1-based. An index below 1 acts as 1 with the count unchanged, so (-5, 2) gives
// "ab". A count past the end stops at the end, and an index past the end or a count of 0 or less
// gives "". The 64-bit extremes neither wrap nor overflow, so (INT64_MIN, INT64_MAX) gives the
// whole text.
TEST(SubText, IndexAndCountRules) {
  // clang-format off
  const struct {
    std::string text;
    std::int64_t index, count;
    std::string result;
  } cases[] = {
      {"abcdef", 2, 3, "bcd"},     {"abcdef", 0, 3, "abc"},     {"abcdef", -5, 2, "ab"},
      {"abcdef", 5, 10, "ef"},     {"abcdef", 7, 1, ""},        {"abcdef", 2, 0, ""},
      {"abcdef", 2, -1, ""},       {"abcdef", 1, 6, "abcdef"},  {"abcdef", 6, 1, "f"},
      {"", 1, 5, ""},              {"abcdef", INT64_MIN, INT64_MAX, "abcdef"},
      {"abcdef", INT64_MAX, INT64_MAX, ""},  {"abcdef", 3, INT64_MAX, "cdef"},
      {"a\0b"s, 2, 2, "\0b"s},
  };
  // clang-format on
  for (const auto& c : cases)
    EXPECT_EQ(SubText(c.text, c.index, c.count), c.result)
        << c.text << " " << c.index << " " << c.count;
}

// Unlike SubText, an index below 1 removes nothing, so (0, 2) and (-1, 9) leave the text whole.
// (1, 2) removes "ab", and a count past the end stops at the end, so (5, 10) removes "ef". An
// index past the end or a count of 0 or less removes nothing.
TEST(CutText, RemovesInPlace) {
  // clang-format off
  const struct {
    std::string text;
    std::int64_t index, count;
    std::string result;
  } cases[] = {
      {"abcdef", 1, 2, "cdef"},   {"abcdef", 0, 2, "abcdef"},  {"abcdef", -1, 9, "abcdef"},
      {"abcdef", 5, 10, "abcd"},  {"abcdef", 7, 1, "abcdef"},  {"abcdef", 2, 0, "abcdef"},
      {"abcdef", 2, -3, "abcdef"}, {"abcdef", 1, 6, ""},       {"", 1, 1, ""},
      {"abcdef", 3, INT64_MAX, "ab"}, {"abcdef", INT64_MAX, 1, "abcdef"},
      {"a\0b"s, 2, 1, "ab"},
  };
  // clang-format on
  for (const auto& c : cases) {
    // The text is changed in place, so each case works on its own copy.
    std::string t = c.text;
    CutText(t, c.index, c.count);
    EXPECT_EQ(t, c.result) << c.text << " " << c.index << " " << c.count;
  }
}

// Bytes 0x00 to 0x20, zero bytes and tabs included, are stripped from both ends only. Inner zero
// bytes and bytes from 0x7F up, such as 0xA1 and 0x80, stay.
TEST(TrimBlanks, RemovesBytes0x00To0x20AtBothEnds) {
  // clang-format off
  const struct {
    std::string text, result;
  } cases[] = {
      {"\tab \n", "ab"},
      {"   ", ""},
      {"", ""},
      {"\xA1x\xA1", "\xA1x\xA1"},
      {" \xA1 ", "\xA1"},
      {"\0\x1F a b \x20\0"s, "a b"},
      {"a\0b"s, "a\0b"s},
      {"\x7F", "\x7F"},
      {"\x80 ", "\x80"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(TrimBlanks(c.text), c.result);
  EXPECT_EQ(TrimBlanks(std::string(1 << 20, ' ')), "");
}

TEST(UpperAscii, OnlyAToZ) {
  // clang-format off
  const struct {
    std::string text, result;
  } cases[] = {
      {"sLeep(5)", "SLEEP(5)"},
      {"h1", "H1"},
      {"", ""},
      {"\xE0\xE1\xFE", "\xE0\xE1\xFE"},
      {"\x81\x61", "\x81\x41"},  // a second byte in "a"-"z" changes all the same
      {"a\0b"s, "A\0B"s},
      {"`az{", "`AZ{"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(UpperAscii(c.text), c.result);
  // All 256 byte values are checked: only 0x61 to 0x7A move down by 0x20, and the output keeps the
  // input's length, zero byte included.
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string up = UpperAscii(all);
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(static_cast<unsigned char>(up[b]), (b >= 'a' && b <= 'z') ? b - 0x20 : b);
}

// ---------------------------------------------------------------------------------------------
// ReplaceText

struct ReplaceCase {
  const char* rule;
  std::string text, oldPattern, newPattern;
  // rfReplaceAll replaces every occurrence instead of the first; rfIgnoreCase compares with case
  // folded.
  unsigned flags;
  std::string result;
};

// The search runs left to right and resumes after the inserted text, so matches never overlap and
// the new text is never searched again: "aa" with a→aa gives "aaaa". A match may only start on a
// first byte. A byte right after an odd run of lead bytes is a second byte, so the 0x5C of 0x95
// 0x5C hides from a search for "\". The search stops at the first zero byte of the text and of the
// old pattern, yet a match cuts the old pattern's whole length, clamped at the end.
TEST(ReplaceText, FollowsTheRules) {
  const unsigned both = rfReplaceAll | rfIgnoreCase;
  // clang-format off
  const ReplaceCase cases[] = {
      {"two quotes become one", "a''b", "''", "'", both, "a'b"},
      {"three quotes: no overlap", "'''", "''", "'", both, "''"},
      {"four quotes", "''''", "''", "'", both, "''"},
      {"blanks to zeros", "   ", " ", "0", both, "000"},
      {"empty old pattern", "abc", "", "x", both, "abc"},
      {"empty text", "", "a", "x", both, ""},
      {"only the first without replace-all", "a a a", " ", "_", rfIgnoreCase, "a_a a"},
      {"case counts without ignore-case", "aAa", "a", "x", rfReplaceAll, "xAx"},
      {"ignore-case keeps the copied parts", "xAbyaBz", "ab", "-", both, "x-y-z"},
      {"ignore-case, new is inserted as passed", "abc", "B", "bb", both, "abbc"},
      {"new is never searched again", "aa", "a", "aa", both, "aaaa"},
      {"no occurrence", "abc", "d", "x", both, "abc"},
      {"old longer than text", "ab", "abc", "x", both, "ab"},
      {"replace by nothing", "a,b,,c", ",", "", both, "abc"},
      {"whole text", "abc", "abc", "", both, ""},
      // double-byte search: a match starting on a second byte is refused
      {"0x5C after a lead byte is a second byte", "\x95\x5C" "a\\b", "\\", "/", both,
       "\x95\x5C" "a/b"},
      {"refused, then found further on", "\x95\x5C\\", "\\", "/", both, "\x95\x5C/"},
      {"second byte in a-z: refused (ignore-case)", "\x81\x61" "a", "A", "x", both, "\x81\x61x"},
      {"second byte in a-z: not upper-cased, so no match", "\x81\x61", "\x81\x41", "x", both,
       "\x81\x61"},
      {"a whole double-byte character", "\xD6\xD0\xCE\xC4\xD6\xD0", "\xD6\xD0", "Z", both, "Z\xCE\xC4Z"},
      {"a candidate on a second byte, the pair after it taken", "\xB0\xD6\xD0\xD6", "\xD6\xD0", "Z",
       both, "\xB0\xD6\xD0\xD6"},
      {"even run: the byte is a first byte", "\xB0\xA1\xD6\xD0", "\xD6\xD0", "Z", both, "\xB0\xA1Z"},
      {"classification restarts after a replacement", "\x95" "a\x95" "a", "\x95", "", both, "aa"},
      {"without ignore-case the rule still holds", "\x95\x5C\\", "\\", "/", rfReplaceAll,
       "\x95\x5C/"},
      // zero bytes: the search sees each text up to its first zero byte
      {"no match after a zero byte in the text", "a\0a"s, "a", "x", both, "x\0a"s},
      {"a zero byte first: nothing found", "\0a"s, "a", "x", both, "\0a"s},
      {"a pattern with a zero byte matches its visible part, cuts its whole length", "ab\0cde"s,
       "b\0z"s, "X", both, "aXde"},
      {"a pattern starting with a zero byte finds nothing", "a\0b"s, "\0b"s, "x", both, "a\0b"s},
      {"a cut past the end is clamped", "ab", "b\0zzzz"s, "X", both, "aX"},
      {"zero bytes in new are inserted", "a b", " ", "\0"s, both, "a\0b"s},
  };
  // clang-format on
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceText(c.text, c.oldPattern, c.newPattern, c.flags), c.result) << c.rule;
}

// A megabyte of input per case; the size of the result shows that every match was replaced once
// and none was skipped.
TEST(ReplaceText, MegabyteTextsInLinearTime) {
  const std::string blanks(1 << 20, ' ');
  EXPECT_EQ(ReplaceText(blanks, " ", "0", rfReplaceAll | rfIgnoreCase), std::string(1 << 20, '0'));
  std::string quotes(1 << 20, '\'');
  EXPECT_EQ(ReplaceText(quotes, "''", "'", rfReplaceAll | rfIgnoreCase),
            std::string(1 << 19, '\''));
  // a megabyte of lead bytes: every candidate is judged in one forward pass
  std::string leads(1 << 20, '\x95');
  // In an even run of 0x95 bytes, each pair starts on a first byte, so all 2^19 pairs match and
  // become 2^19 x's.
  EXPECT_EQ(ReplaceText(leads, "\x95\x95", "x", rfReplaceAll), std::string(1 << 19, 'x'));
  leads.insert(leads.begin(), '\x95');  // now every candidate after the first pair is shifted
  // With one more 0x95 in front, the pairs are still taken one after another from the left, and
  // the single byte left over at the end stays.
  EXPECT_EQ(ReplaceText(leads, "\x95\x95", "x", rfReplaceAll), std::string(1 << 19, 'x') + "\x95");
}

// ---------------------------------------------------------------------------------------------
// FormatWidth and SilentAbort

TEST(FormatWidth, PadsOnTheLeftAndNeverCuts) {
  // clang-format off
  const struct {
    // A width pads on the left to that many bytes and never cuts a longer text. "-" pads on the
    // right instead, and a precision keeps only that many bytes ("%5.1s" keeps one). "%%" gives
    // "%", and other marks, or a width too large to read as an integer, are copied as they stand.
    std::string pattern, text, result;
  } cases[] = {
      {"%5s", "ab", "   ab"},
      {"%2s", "abcd", "abcd"},
      {"%3s", "", "   "},
      {"%0s", "ab", "ab"},
      {"%s", "ab", "ab"},
      {"%4s", "\xD6\xD0", "  \xD6\xD0"},   // widths count bytes
      {"%3s", "a\0b"s, "a\0b"s},
      {"%-4s", "ab", "ab  "},
      {"%5.1s", "ab", "    a"},
      {"[%3s]", "a", "[  a]"},
      {"%%%2s", "a", "% a"},
      {"%d", "a", "%d"},
      {"%", "a", "%"},
      {"%99999999999s", "a", "%99999999999s"},  // beyond an integer width: copied as it stands
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(FormatWidth(c.pattern, c.text), c.result) << c.pattern;
  // A width of a million gives a million-byte result, so the padding has no small cap.
  EXPECT_EQ(FormatWidth("%1000000s", "x").size(), 1000000u);
}

// Raises EAbort with the default message; reaching FAIL means nothing was raised.
TEST(SilentAbort, RaisesEAbort) {
  try {
    SilentAbort();
  } catch (const EAbort& e) {
    EXPECT_EQ(e.Message, "Operation aborted");
    return;
  }
  FAIL();
}

// ---------------------------------------------------------------------------------------------
// The messages are resource strings: a loader installed by the translation layer changes them.

AnsiString Translating(const ResourceString* ref) {
  // Returns its own format for four resource strings and passes every other one to the default
  // loader.
  if (ref == &SInvalidInteger) return "\xA1\xB0%s\xA1\xB1 bad";  // GBK quotes around the text
  if (ref == &SOverflow) return "overflow!";
  if (ref == &SOperationAborted) return "aborted!";
  if (ref == &SListIndexError) return "index %d?";
  return DefaultResourceLoader(ref);
}

TEST(ResourceStrings, AnInstalledLoaderChangesTheMessages) {
  const ResourceLoader previous = SetResourceLoader(&Translating);
  std::string convert, overflow, aborted;
  try {
    TextToInt("q");
  } catch (const EConvertError& e) {
    convert = e.Message;
  }
  try {
    long double v;
    ScanFloat("1e5000", v);
  } catch (const EOverflow& e) {
    overflow = e.Message;
  }
  try {
    SilentAbort();
  } catch (const EAbort& e) {
    aborted = e.Message;
  }
  // The previous loader is put back before the checks; the last call confirms that TextToInt then
  // uses the default message again.
  SetResourceLoader(previous);
  // The translated format keeps its %s, which receives the failing text "q".
  EXPECT_EQ(convert, "\xA1\xB0q\xA1\xB1 bad");
  EXPECT_EQ(overflow, "overflow!");
  EXPECT_EQ(aborted, "aborted!");
  try {
    TextToInt("q");
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, "'q' is not a valid integer value");
  }
}

// The argument replaces each "%s", "%0:s" and "%d". "%%" becomes "%", and any other mark is copied
// as it stands, so a translation with odd marks still yields text instead of an error.
TEST(ResourceStrings, FormattingToleratesAnyTranslation) {
  // clang-format off
  const struct {
    const char* format;
    std::string result;
  } cases[] = {
      {"'%s' x", "'ARG' x"},   {"%0:s!", "ARG!"},     {"%d", "ARG"},       {"%s %s", "ARG ARG"},
      {"100%%", "100%"},       {"%x %", "%x %"},       {"no mark", "no mark"}, {"", ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    const ResourceString ref{1, c.format};
    EXPECT_EQ(FormatResString(&ref, "ARG"), c.result) << c.format;
  }
  const ResourceString ref{1, "(%d)"};
  // FormatResStringInt writes the number in decimal, minus sign included, in place of the %d.
  EXPECT_EQ(FormatResStringInt(&ref, -5), "(-5)");
}

}  // namespace
