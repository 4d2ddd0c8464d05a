// The error classes and the general error display's "." rule.
#include <gtest/gtest.h>

#include <string>

#include "support/exceptions.h"
#include "support/textrules.h"

namespace {

using namespace std::string_literals;

struct DisplayCase {
  const char* rule;
  std::string message;
  std::string shown;
};

// A full stop is added only when the last character is greater than '.' (0x2E): '/', digits, ':'
// and letters get one, while '!', ')', a quote, a blank, ',' and '-' do not. The last character of
// a double-byte pair is judged by its lead byte, so "\x81\x21" gets a dot, but a '!' after an even
// run of leads stands alone and gets none.
TEST(ErrorDisplayText, AppendsAFullStopAfterACharacterGreaterThanTheDot) {
  // clang-format off
  const DisplayCase cases[] = {
      {"a letter", "'1.5' is not a valid integer value", "'1.5' is not a valid integer value."},
      {"already a full stop", "Done.", "Done."},
      {"an exclamation mark (0x21)", "Command is error!", "Command is error!"},
      {"a closing parenthesis (0x29)", "List index out of bounds (5)", "List index out of bounds (5)"},
      {"a quote (0x27)", "'x'", "'x'"},
      {"a blank", "text ", "text "},
      {"a comma (0x2C)", "a,", "a,"},
      {"a minus (0x2D)", "a-", "a-"},
      {"a slash (0x2F) is greater", "a/", "a/."},
      {"a digit", "code 5", "code 5."},
      {"a colon", "error:", "error:."},
      {"the empty message stays empty", "", ""},
      {"a single dot", ".", "."},
      {"a zero byte last", "a\0"s, "a\0"s},
      {"a line break last", "a\r\n", "a\r\n"},
      {"a double-byte character (its lead byte decides)", "\xB4\xED\xCE\xF3", "\xB4\xED\xCE\xF3."},
      {"the GBK full stop \xA1\xA3 is a double-byte character too", "\xCD\xEA\xA1\xA3",
       "\xCD\xEA\xA1\xA3."},
      {"a double-byte character whose second byte is 0x21", "\x81\x21", "\x81\x21."},
      {"0x21 after an even run of lead bytes is a character of its own", "\xB0\xA1!",
       "\xB0\xA1!"},
      {"a lone lead byte last", "abc\x95", "abc\x95."},
      {"0xFF", "\xFF", "\xFF."},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(ErrorDisplayText(c.message), c.shown) << c.rule;
}

// Message keeps the whole std::string with its zero byte, while what() gives a C string and so
// stops at the zero, leaving "m".
TEST(ErrorClasses, CarryTheirMessageAndDeriveFromException) {
  try {
    throw EConvertError("m\0x"s);
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "m\0x"s);
    EXPECT_STREQ(e.what(), "m");
  }
  // Each error class has to be caught through its base: Exception for these three, std::exception
  // for EOSError.
  EXPECT_THROW(throw EOverflow("o"), Exception);
  EXPECT_THROW(throw EStringListError("l"), Exception);
  EXPECT_THROW(throw EAbort("a"), Exception);
  EXPECT_THROW(throw EOSError("s"), std::exception);
  // SilentAbort must throw, and the thrown object must be an EAbort.
  EXPECT_THROW(SilentAbort(), EAbort);
}

}  // namespace
