// The one wrapper of the system's message text (support/wintext.h) and the two layers' error texts
// that go through it, under Wine.
#include "support/wintext.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "i18n/catalogue_file.h"
#include "serial/systemerrors.h"

namespace {

TEST(SystemMessage, KnownErrorsReadAsTheSystemSaysThemWithoutLineBreakOrFinalPeriod) {
  for (const unsigned long error :
       {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE, ERROR_GEN_FAILURE}) {
    SCOPED_TRACE(error);
    const AnsiString text = wintext::SystemMessage(error);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text, "Error " + std::to_string(error));
    EXPECT_EQ(text.find_first_of("\r\n"), AnsiString::npos) << text;
    EXPECT_NE(text.back(), '.') << text;
    EXPECT_NE(text.back(), ' ') << text;
    // The serial layer and the translation layer say the same.
    EXPECT_EQ(serial::SystemErrorText(static_cast<int>(error)), text);
    EXPECT_EQ(SystemErrorText(static_cast<int>(error)), text);
  }
}

TEST(SystemMessage, AnErrorWithoutTextIsNamedByItsNumber) {
  EXPECT_EQ(wintext::SystemMessage(0x2FFFFFF0ul), "Error 805306352");
  EXPECT_EQ(serial::SystemErrorText(0x2FFFFFF0), "Error 805306352");
}

}  // namespace
