// The translation layer's UTF-8 rules and line-end rule.
#include "i18n/utf8rules.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8RulesTest, EncodingTakesEveryUnitByItself) {
  const struct {
    std::u16string Text;
    std::string Bytes;
  } cases[] = {
      {u"", ""},
      {u"A\x7f", "A\x7f"},
      {u"\x80\x7ff", "\xc2\x80\xdf\xbf"},
      {u"\x800\xffff", "\xe0\xa0\x80\xef\xbf\xbf"},
      {u"无", "\xe6\x97\xa0"},
      // A surrogate pair is two units of three bytes each, not one four-byte sequence.
      {u"\U0001F600", "\xed\xa0\xbd\xed\xb8\x80"},
      {std::u16string(1, u'\0'), std::string(1, '\0')},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodeUtf8Units(c.Text), c.Bytes);
  EXPECT_EQ(EncodeLookupKey(u"a\r\nb\rc\n"), "a\nbc\n");
}

TEST(Utf8RulesTest, DecodingAcceptsTheLenientForms) {
  const struct {
    std::string Bytes;
    std::u16string Text;
  } cases[] = {
      {"", u""},
      {"Hallo", u"Hallo"},
      {"\xc3\xb6", u"ö"},
      {"\xe6\x97\xa0", u"无"},
      {"\xc0\x80", std::u16string(1, u'\0')},  // overlong forms are accepted
      {"\xe0\x81\x81", u"A"},
      {"\x81\x81", u"\x41"},  // 0x80..0xBF leads are two-byte leads
      {"\xbf\xbf", u"\x7ff"},
      {"\xed\xa0\xbd\xed\xb8\x80", u"\U0001F600"},  // a three-byte encoded pair decodes to itself
      // Well-formed four-byte sequences give their surrogate pairs.
      {"\xf0\x9f\x98\x80", u"\U0001F600"},
      {"\xf0\x90\x80\x80", u"\U00010000"},
      {"\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
      // Lead bytes 0xF0..0xFF outside a well-formed four-byte sequence stay three-byte leads.
      {"\xf0\x80\x81", u"\x0001"},    // overlong: no four-byte form
      {"\xf4\x90\x80x", u"\x4400x"},  // beyond U+10FFFF
      {"\xff\xbf\xbfZ", u"\xffffZ"},
      {"\xf0\x9f\x98", u"\x07d8"},  // cut four-byte sequence read as three bytes
      {"a\xf0\x9f\x98\x41", u"a\x07d8\x41"},
  };
  for (const auto& c : cases) {
    std::u16string out;
    EXPECT_TRUE(DecodeTranslation(c.Bytes, out)) << testing::PrintToString(c.Bytes);
    EXPECT_EQ(out, c.Text) << testing::PrintToString(c.Bytes);
  }
}

TEST(Utf8RulesTest, DecodingFailsWholeOnABadFollowingByteOrACutSequence) {
  for (const std::string bytes : {"\xce\xde\xb7\xa8", "ok\xc3", "ok\xe6\x97", "\xe6\x41\x81",
                                  "\xc3\xc3", "\xf0\x9f\x41\x80"}) {
    std::u16string out = u"previous";
    EXPECT_FALSE(DecodeTranslation(bytes, out)) << testing::PrintToString(bytes);
    EXPECT_TRUE(out.empty());
  }
}

TEST(Utf8RulesTest, DecodingPutsACrBeforeEveryLoneLf) {
  const struct {
    std::string Bytes;
    std::u16string Text;
  } cases[] = {
      {"a\r\nb", u"a\r\nb"},     {"a\nb", u"a\r\nb"}, {"\n", u"\r\n"},
      {"a\n\nb", u"a\r\n\r\nb"}, {"a\rb", u"a\rb"},   {"\xc3\xb6\n", u"ö\r\n"},
  };
  for (const auto& c : cases) {
    std::u16string out;
    EXPECT_TRUE(DecodeTranslation(c.Bytes, out));
    EXPECT_EQ(out, c.Text) << testing::PrintToString(c.Bytes);
  }
}

}  // namespace
