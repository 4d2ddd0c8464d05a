/*
 * Checks the numbered port error texts and how EComPort builds its message from them.
 * InitPortErrorMessages fills the table before any lookup, and PortErrorText answers an empty text
 * for any code outside 1 to kPortErrorCount. An EComPort built with a system number appends " (win
 * error code: N)" to the stored text, while the one-argument form keeps the bare text and records
 * -1 as its system number.
 */
#include "serial/porterrors.h"

#include <gtest/gtest.h>

#include "serial/EComPort.h"

namespace {

TEST(PortErrors, TableHoldsTheTwentyThreeStoredTexts) {
  InitPortErrorMessages();
  EXPECT_EQ(PortErrorText(1), u"Unable to open com port");
  EXPECT_EQ(PortErrorText(8), u"SetCommTimeouts failed");
  EXPECT_EQ(PortErrorText(14), u"Cannot set property while connected");
  EXPECT_EQ(PortErrorText(18), u"Link (un)registration failed");
  EXPECT_EQ(PortErrorText(23), u"Registry error");
  for (int code = 1; code <= kPortErrorCount; ++code) {
    EXPECT_FALSE(PortErrorText(code).empty()) << code;
    EXPECT_EQ(PortErrorText(code), StoredPortErrorText(code));
  }
  EXPECT_TRUE(PortErrorText(0).empty());
  EXPECT_TRUE(PortErrorText(24).empty());
  EXPECT_TRUE(PortErrorText(-1).empty());
  FinalizePortErrorMessages();
  EXPECT_EQ(PortErrorText(2), u"WriteFile function failed");
}

TEST(PortErrors, MessagesWithAndWithoutTheSystemNumber) {
  struct Case {
    int code;
    int system;  // -1: the code-only constructor
    const char* message;
  };
  const Case cases[] = {
      {1, 5, "Unable to open com port (win error code: 5)"},
      {2, 5, "WriteFile function failed (win error code: 5)"},
      {7, -22, "SetCommState function failed (win error code: -22)"},
      {10, 0, "ClearCommError function failed (win error code: 0)"},
      {14, -1, "Cannot set property while connected"},
      {4, -1, "Invalid Async parameter"},
      {99, 3, " (win error code: 3)"},
  };
  InitPortErrorMessages();
  for (const Case& c : cases) {
    const EComPort e = c.system == -1 ? EComPort(c.code) : EComPort(c.code, c.system);
    EXPECT_EQ(e.Message, c.message) << c.code;
    EXPECT_STREQ(e.what(), c.message);
    EXPECT_EQ(e.PortErrorCode, c.code);
    EXPECT_EQ(e.SystemErrorCode, c.system);
  }
}

TEST(PortErrors, AnEComPortIsCaughtAsTheBaseException) {
  try {
    throw EComPort(1, 2);
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Unable to open com port (win error code: 2)");
  }
}

}  // namespace
