// The serial layer's messages through the translation layer: "cport" registered before the table
// is filled, the 23 texts translated once, the suffix translated for every error with a system
// error number.
#include <gtest/gtest.h>

#include "catalogue_fixtures.h"
#include "i18n/gnugettext.h"
#include "serial/CPort.h"
#include "serial/EComPort.h"
#include "serial/porterrors.h"
#include "support/codepage.h"
#include "support/exceptions.h"

namespace {

class SerialMessagesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    FinalizePortErrorMessages();
    StopTranslation();
  }
  i18ntest::TLocaleEnvironment env;
  i18ntest::TTempProgram program;
};

TEST_F(SerialMessagesTest, CatalogueTranslatesTheTableTextAndTheSuffix) {
  env.Set("LANG", "de_DE.UTF-8");
  program.Place("de", "default", i18ntest::CompiledCatalogue("de"));
  program.Place("de", "cport", i18ntest::CompiledCatalogue("cport"));
  StartTranslation(program.ProgramPath);
  InitPortErrorMessages();

  const EComPort withNumber(1, 5);
  EXPECT_EQ(withNumber.Message, Utf16ToGbk(u"Kann COM-Port nicht öffnen (Windows-Fehlercode: 5)"));
  EXPECT_EQ(EComPort(1).Message, Utf16ToGbk(u"Kann COM-Port nicht öffnen"));
  EXPECT_EQ(EComPort(14).Message, "Cannot set property while connected");
  EXPECT_EQ(EComPort(7, 22).Message, "SetCommState function failed (Windows-Fehlercode: 22)");
  // "cport" was registered: resource strings now reach its catalogue after "default".
  EXPECT_EQ(TranslateResourceText(u"List index out of bounds (%d)"),
            u"Listenindex außerhalb des gültigen Bereichs (%d)");
}

TEST_F(SerialMessagesTest, WithoutCatalogueTheStoredTextsStand) {
  env.Set("LANG", "de_DE.UTF-8");
  StartTranslation(program.ProgramPath);
  InitPortErrorMessages();
  EXPECT_EQ(EComPort(1, 5).Message, "Unable to open com port (win error code: 5)");
  EXPECT_EQ(EComPort(14).Message, "Cannot set property while connected");
}

TEST_F(SerialMessagesTest, NonUtf8TranslationStopsTheStartUp) {
  env.Set("LANG", "zh_CN.UTF-8");
  program.Place("zh_CN", "default", i18ntest::CompiledCatalogue("gbk"));
  StartTranslation(program.ProgramPath);
  std::string message;
  try {
    InitPortErrorMessages();
  } catch (const Exception& e) {
    message = e.Message;
  }
  EXPECT_EQ(message,
            "Error: Could not translate Unable to open com port. Probably because the mo file "
            "doesn't contain utf-8 encoded translations.");
}

// The shipped Chinese catalogue, beside the built programs, under LANG=zh_CN.UTF-8.
TEST_F(SerialMessagesTest, ShippedChineseCatalogueTranslatesEveryMessage) {
  env.Set("LANG", "zh_CN.UTF-8");
  StartTranslation(std::string(LEDTEST_BIN_DIR) + "/ledtest");
  InitPortErrorMessages();
  for (int code = 1; code <= kPortErrorCount; ++code) {
    EXPECT_NE(PortErrorText(code), StoredPortErrorText(code)) << "untranslated code " << code;
  }
  EXPECT_EQ(PortErrorSuffix(), u"（系统错误代码：%d）");

  // What the operator sees after a write on a port that is not open: code 2 with its suffix.
  TComPort port;
  try {
    port.WriteText("abc");
    ADD_FAILURE() << "a write on a closed port succeeded";
  } catch (const EComPort& e) {
    EXPECT_EQ(e.PortErrorCode, 2);
    ASSERT_NE(e.SystemErrorCode, -1);
    const std::string digits = std::to_string(e.SystemErrorCode);
    const std::u16string number(digits.begin(), digits.end());
    EXPECT_EQ(GbkToUtf16(e.Message), u"写串口失败（WriteFile）（系统错误代码：" + number + u"）");
  }
}

}  // namespace
