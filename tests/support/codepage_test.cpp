// The GBK code page: lead and second bytes, code-page upper-casing, the locale comparison, and the
// codec toward and from Unicode with its replacement rules.
#include "support/codepage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::string_literals;

// "中文" in GBK and in UTF-8; "昞" (U+661E) is GBK 0x95 0x5C, whose second byte is "\".
const std::string kZhongWenGbk = "\xD6\xD0\xCE\xC4";
// The UTF-8 form of the same two characters; GbkToUtf8 must turn kZhongWenGbk into it and
// Utf8ToGbk must turn it back, so the pair checks both directions.
const std::string kZhongWenUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";
// Its second byte equals the backslash, so each conversion that uses this constant has to read the
// two bytes as one character (U+661E) and not treat the 0x5C on its own.
const std::string kBackslashTrailGbk = "\x95\x5C";

// Every byte value is tried, so both edges of the lead range are checked: 0x80 and 0xFF must be
// false, 0x81 and 0xFE true.
TEST(CodePage, LeadBytesAre0x81To0xFE) {
  // An int counter rather than an unsigned char one, which would wrap from 255 to 0 and never
  // reach 256.
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(IsLeadByte(static_cast<unsigned char>(b)), b >= 0x81 && b <= 0xFE) << b;
}

// One row of the IsSecondByte table; rule is streamed on failure so a failing row names itself,
// and second is the expected answer for the byte at index.
struct SecondByteCase {
  const char* rule;
  std::string text;
  std::size_t index;
  bool second;
};

// Only the parity of the run of lead bytes just before index counts: "\xB0\xA1\x5C" at index 2
// follows two leads (even), so false; "\xB0\xB0\x95\x5C" at index 3 follows three (odd), so true.
TEST(CodePage, SecondByteIsDecidedByTheOddRunOfLeadBytesBeforeIt) {
  // clang-format off
  const SecondByteCase cases[] = {
      {"first byte of a text is never a second byte", "\x95\x5C"s, 0, false},
      {"byte after one lead byte is a second byte", "\x95\x5C"s, 1, true},
      {"byte after two lead bytes is not", "\xB0\xA1\x5C"s, 2, false},
      {"byte after three lead bytes is", "\xB0\xB0\x95\x5C"s, 3, true},
      {"a lead byte after an odd run is a second byte itself", "\x95\xB0\xA1"s, 1, true},
      {"the run stops at the first non-lead byte", "\x95\x41\x95\x5C"s, 3, true},
      {"a second byte in the ASCII range ends the run", "a\x95\x41\x5C"s, 3, false},
      {"a zero byte is not a lead byte", "\x95\x00\x5C"s, 2, false},
      {"0x80 is not a lead byte", "\x80\x5C"s, 1, false},
      {"0xFF is not a lead byte", "\xFF\x5C"s, 1, false},
      {"a zero byte after a lead byte is a second byte", "\x95\x00"s, 1, true},
      {"an index past the end is no second byte", "\x95"s, 1, false},
      {"the empty text has no second byte", ""s, 0, false},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(IsSecondByte(c.text, c.index), c.second) << c.rule;
}

// The answer hangs on the length of the whole run, so the full 2^20 lead bytes before the
// backslash have to be counted.
TEST(CodePage, SecondByteOfAMegabyteOfLeadBytes) {
  std::string text(1 << 20, '\xB0');
  text += "\\";
  EXPECT_FALSE(IsSecondByte(text, text.size() - 1));  // an even run of 2^20 lead bytes
  // Inserting one byte in front and making it 0xB0 lengthens the run to 2^20 + 1, which is odd, so
  // the backslash now pairs with the last lead.
  text.insert(text.begin(), 'x');
  text[0] = '\xB0';
  EXPECT_TRUE(IsSecondByte(text, text.size() - 1));
}

struct UpperCase {
  const char* rule;
  std::string text;
  std::string upper;
};

// Only ASCII a to z are raised, and never a byte that IsSecondByte calls a second byte: in
// "\x81\x61z" the 0x61 follows one lead and stays, while z follows a non-lead and becomes Z.
TEST(CodePage, UpperCodePageFoldsAsciiLettersAndKeepsDoubleByteCharactersWhole) {
  // clang-format off
  const UpperCase cases[] = {
      {"ASCII letters", "sLeep(5) h1", "SLEEP(5) H1"},
      {"empty", "", ""},
      {"a second byte in a-z stays (0x81 0x61)", "\x81\x61z", "\x81\x61Z"},
      {"GBK full-width letter stays (0xA3 0xE1)", "\xA3\xE1", "\xA3\xE1"},
      {"after an even run of leads the letter is single", "\xB0\xA1" "a", "\xB0\xA1" "A"},
      {"lone lead byte at the end", "a\x95", "A\x95"},
      {"zero bytes travel", "a\0b"s, "A\0B"s},
      {"0x80 and 0xFF are single bytes", "\x80z\xFFz", "\x80Z\xFFZ"},
      {"letters with accents in Latin-1 are not letters here", "\xE0\xE1", "\xE0\xE1"},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(UpperCodePage(c.text), c.upper) << c.rule;
}

// sign is the expected sign of CompareTextLocale(a, b): -1, 0 or 1.
struct CompareCase {
  std::string a, b;
  int sign;
};

// Folds any int to -1, 0 or 1, so the checks do not depend on the size of the value returned: 7
// gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
int Sign(int v) { return (v > 0) - (v < 0); }

// Digits are compared as characters and not as numbers: "COM10" sorts before "COM2" because '1' <
// '2' at the fourth character; case is ignored, so "Z" sorts after "a".
TEST(CodePage, CompareTextLocaleIgnoresCaseAndComparesDigitsOneByOne) {
  // clang-format off
  const CompareCase cases[] = {
      {"com1", "COM1", 0},     {"com1", "COM10", -1},  {"COM10", "COM2", -1},
      {"COM2", "COM3", -1},    {"COM3", "com1", 1},    {"", "", 0},
      {"", "a", -1},           {"abc", "ABD", -1},     {"a_b", "aab", -1},
      {"Z", "a", 1},           {"a\0b"s, "A\0B"s, 0},  {"a\0b"s, "a\0c"s, -1},
      {"\xB0\xA1", "\xB0\xA1", 0}, {"\x81\x61", "\x81\x41", 1},  // second bytes are not folded
  };
  // clang-format on
  for (const auto& c : cases) {
    // Each row is checked in both argument orders; swapping them must flip the sign.
    EXPECT_EQ(Sign(CompareTextLocale(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(Sign(CompareTextLocale(c.b, c.a)), -c.sign) << c.b << " vs " << c.a;
  }
  std::vector<std::string> ports{"COM3", "com1", "COM10", "COM2"};
  // CompareTextLocale used as a strict less-than; the expected order puts lower-case "com1" first
  // and COM10 before COM2.
  std::sort(ports.begin(), ports.end(),
            [](const std::string& x, const std::string& y) { return CompareTextLocale(x, y) < 0; });
  EXPECT_EQ(ports, (std::vector<std::string>{"com1", "COM10", "COM2", "COM3"}));
}

struct GbkUtf8Case {
  const char* rule;
  std::string gbk;
  std::string utf8;
};

// Unmappable input becomes U+FFFD (EF BF BD in UTF-8). Per these rows, a lead byte followed by a
// digit, 0x7F or a zero byte is replaced alone and its follower is read again as its own
// character, while a well-formed but unmapped pair becomes a single U+FFFD.
TEST(CodePage, GbkToUtf8ReplacesWhatGbkDoesNotMap) {
  // clang-format off
  const GbkUtf8Case cases[] = {
      {"empty", "", ""},
      {"ASCII", "abc", "abc"},
      {"Chinese", kZhongWenGbk, kZhongWenUtf8},
      {"second byte 0x5C", kBackslashTrailGbk, "\xE6\x98\x9E"},
      {"zero byte", "a\0b"s, "a\0b"s},
      {"0x80 is the euro sign", "\x80", "\xE2\x82\xAC"},
      {"0xFF alone", "\xFF", "\xEF\xBF\xBD"},
      {"lead byte at the end", "a\xB0", "a\xEF\xBF\xBD"},
      {"lead byte before a digit: the digit is read again", "\x81\x30", "\xEF\xBF\xBD" "0"},
      {"lead byte before 0x7F: 0x7F is read again", "\xA1\x7F", "\xEF\xBF\xBD\x7F"},
      {"unmapped pair (user area 0xAA 0xA1) is one U+FFFD", "\xAA\xA1" "a", "\xEF\xBF\xBD" "a"},
      {"lead byte before a zero byte", "\xB0\0x"s, "\xEF\xBF\xBD\0x"s},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8) << c.rule;
}

TEST(CodePage, GbkToUtf16) {
  EXPECT_EQ(GbkToUtf16(kZhongWenGbk), u"\u4E2D\u6587");
  // Each character gives one code unit: A, U+661E from the backslash pair, and U+FFFD for the lone
  // 0xFF.
  EXPECT_EQ(GbkToUtf16("A\x95\x5C\xFF"), u"A\u661E\uFFFD");
  EXPECT_EQ(GbkToUtf16(""), u"");
  // The s suffix keeps the zero byte as a one-byte text, which must come out as one zero code
  // unit.
  EXPECT_EQ(GbkToUtf16("\0"s), std::u16string(1, u'\0'));
}

struct Utf8GbkCase {
  const char* rule;
  std::string utf8;
  std::string gbk;
};

// Toward GBK the replacement is '?', and the count depends on how the input breaks: a truncated
// three-byte sequence gives one '?', an overlong pair two, and an encoded surrogate three.
TEST(CodePage, Utf8ToGbkReplacesWithAQuestionMark) {
  // clang-format off
  const Utf8GbkCase cases[] = {
      {"empty", "", ""},
      {"Chinese", kZhongWenUtf8, kZhongWenGbk},
      {"euro sign", "\xE2\x82\xAC", "\x80"},
      {"a character GBK lacks (U+0100)", "x\xC4\x80y", "x?y"},
      {"a character outside the BMP (emoji)", "\xF0\x9F\x98\x80", "?"},
      {"a stray continuation byte", "a\x80" "b", "a?b"},
      {"a truncated three-byte sequence is one ?", "\xE4\xB8", "?"},
      {"a truncated sequence before ASCII", "\xE4\xB8" "a", "?a"},
      {"an overlong encoding", "\xC0\xAF", "??"},
      {"an encoded surrogate", "\xED\xA0\x80", "???"},
      {"0xFF", "\xFF", "?"},
      {"zero byte", "a\0b"s, "a\0b"s},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.rule;
}

TEST(CodePage, Utf16ToGbkReplacesWithAQuestionMark) {
  EXPECT_EQ(Utf16ToGbk(u"\u4E2D\u6587"), kZhongWenGbk);
  EXPECT_EQ(Utf16ToGbk(u"\u661E"), kBackslashTrailGbk);
  EXPECT_EQ(Utf16ToGbk(u"a\u0100b"), "a?b");
  EXPECT_EQ(Utf16ToGbk(u"\U0001F600"), "?");  // a whole pair GBK lacks is one "?"
  // Neither surrogate is part of a pair: the high one is followed by 'b', and the low one comes
  // last with no high one before it, so each becomes its own '?'.
  std::u16string lone{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)};
  EXPECT_EQ(Utf16ToGbk(lone), "a?b?");
  EXPECT_EQ(Utf16ToGbk(std::u16string(1, char16_t(0xD800))), "?");
  EXPECT_EQ(Utf16ToGbk(u""), "");
  // A zero code unit becomes one zero byte; the s suffix makes the expected text one byte long.
  EXPECT_EQ(Utf16ToGbk(std::u16string(1, u'\0')), "\0"s);
}

TEST(CodePage, EveryTwoByteTextRoundTripsOrIsReplaced) {
  // Every GBK pair that maps to Unicode comes back as the same two bytes.
  int mapped = 0;
  // Leads 0x81 to 0xFE and trails 0x40 to 0xFE give 126 * 191 = 24066 pairs.
  for (int lead = 0x81; lead <= 0xFE; ++lead)
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      const std::u16string u = GbkToUtf16(pair);
      // Pairs that decode to a replacement, or to two units because the trail was read again, are
      // skipped; only real one-character mappings must round-trip.
      if (u.size() == 1 && u[0] != 0xFFFD) {
        ++mapped;
        EXPECT_EQ(Utf16ToGbk(u), pair) << lead << " " << trail;
      }
    }
  // A floor on the count, so a decoder that maps almost nothing cannot pass the loop without
  // checking anything.
  EXPECT_GT(mapped, 21000);
}

// Four threads convert the same text at once; each writes only its own slot of ok, which is read
// after every join.
TEST(CodePage, MegabyteTextsAndThreads) {
  std::string big;
  for (int i = 0; i < 1 << 18; ++i) big += kZhongWenGbk;  // 1 MiB
  big += "\xFF";
  std::vector<std::thread> threads;
  std::vector<int> ok(4, 0);  // not vector<bool>: its bits share words
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      const std::string utf8 = GbkToUtf8(big);
      // Each 4-byte GBK unit becomes 6 UTF-8 bytes and the lone 0xFF a 3-byte U+FFFD: 262144 * 6 +
      // 3 = 1572867. U+FFFD has no GBK form, so it returns as '?'.
      ok[t] = utf8.size() == (big.size() - 1) / 4 * 6 + 3 &&
              Utf8ToGbk(utf8) == big.substr(0, big.size() - 1) + "?";
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_TRUE(ok[t]) << t;
}

}  // namespace

// Where a conversion would first substitute: what the row boxes and ledsend refuse.
TEST(CodePage, FirstUnconvertibleFindsWhatWouldBecomeAQuestionMark) {
  // Each function gives the index of the first problem in the units of its input, or npos when
  // there is none: "ab\xC3\xB1" gives byte 2, and u"A\U0001F600" gives unit 1.
  constexpr std::size_t none = std::string::npos;
  const std::pair<std::string, std::size_t> utf8[] = {
      {"", none},
      {"abc \xE4\xB8\xAD", none},            // 中
      {"A\xF0\x9F\x98\x80\xE3\x82\x9B", 1},  // A, an emoji, ゛
      {"ab\xC3\xB1", 2},                     // ñ: GBK lacks it
      {"\x80\x81", 0},                       // not UTF-8
      {"ok\xE4\xB8", 2},                     // cut inside a character
  };
  for (const auto& [text, at] : utf8) EXPECT_EQ(FirstUnconvertibleUtf8(text), at) << text;
  EXPECT_EQ(FirstUnconvertibleUtf16(u"A\U0001F600"), 1u);
  EXPECT_EQ(FirstUnconvertibleUtf16(u"\u4E2D\u309B?"), std::u16string::npos);
  EXPECT_EQ(FirstUnconvertibleUtf16(std::u16string(u"x\xD800y")), 1u);  // a lone surrogate
  EXPECT_EQ(FirstInvalidGbk("\xD6\xD0"
                            "abc"),
            none);
  EXPECT_EQ(FirstInvalidGbk("ab\xFF"), 2u);
  // A lead byte with nothing after it is reported at its own index.
  EXPECT_EQ(FirstInvalidGbk("a\xD6"), 1u);  // a lead byte at the end
  // Utf8SequenceLength gives the byte length of the well-formed sequence starting at the given
  // index, or 0 for a stray continuation byte or a sequence that is cut off.
  EXPECT_EQ(Utf8SequenceLength("a\xF0\x9F\x98\x80", 1), 4u);
  EXPECT_EQ(Utf8SequenceLength("\xC3\xB1", 0), 2u);
  EXPECT_EQ(Utf8SequenceLength("\x80\x81", 0), 0u);
  EXPECT_EQ(Utf8SequenceLength("\xE4\xB8", 0), 0u);
}
