// The translation layer as the program uses it: start-up over a program folder, language choice,
// Translate, the resource-string chain and shutdown.
#include "i18n/gnugettext.h"

#include <gtest/gtest.h>

#include "catalogue_fixtures.h"
#include "i18n/assembly.h"
#include "i18n/translator.h"
#include "support/exceptions.h"
#include "support/resstrings.h"
#include "support/textrules.h"

using i18ntest::BuildCatalogue;
using i18ntest::CompiledCatalogue;

namespace {

// Members are destroyed in reverse order after TearDown: the temporary program goes first, then
// the locale variables are restored; env also starts each test with the four variables unset.
class TranslationTest : public ::testing::Test {
 protected:
  // Stops the translator each test started, so the next Start reads the locale variables again.
  void TearDown() override { StopTranslation(); }
  void Start() { StartTranslation(program.ProgramPath); }
  TDomain& DefaultDomain() { return MainTranslator()->FindOrAddDomain("default"); }

  i18ntest::TLocaleEnvironment env;
  i18ntest::TTempProgram program;
};

std::string TranslateError(const std::u16string& text) {
  try {
    Translate(text);
  } catch (const Exception& e) {
    return e.Message;
  }
  return "(no error)";
}

TEST_F(TranslationTest, WithoutCataloguesOnlyLineEndsChange) {
  env.Set("LANG", "de_DE.UTF-8");
  Start();
  // LF alone becomes CR LF, a lone CR is dropped, CR LF stays, and text outside and inside the BMP
  // is unchanged.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"a\r\nb", u"a\r\nb"},
      {u"a\nb", u"a\r\nb"},
      {u"a\rb", u"ab"},
      {u"", u""},
      {u"Unable to open com port", u"Unable to open com port"},
      {u"x\U0001F600y", u"x\U0001F600y"},  // outside the BMP: unchanged when untranslated
      {u"无法打开串口", u"无法打开串口"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Translate(text), expected);
  EXPECT_FALSE(DefaultDomain().LoadPending());  // two file tests, then no more
}

TEST_F(TranslationTest, StartUpBindsDefaultToTheLocaleFolderBesideTheProgram) {
  env.Set("LANG", "de_DE.UTF-8");
  Start();
  EXPECT_TRUE(TranslationRunning());
  TGnuGettextInstance& translator = *MainTranslator();
  EXPECT_EQ(translator.Language(), "de_DE");
  EXPECT_EQ(translator.CurrentDomain(), "default");
  // The locale folder is the program's folder plus /locale; the domain keeps it with a trailing
  // slash.
  EXPECT_EQ(translator.LocaleFolder(), program.Folder + "/locale");
  EXPECT_EQ(translator.DomainCount(), 1u);
  EXPECT_EQ(DefaultDomain().Folder(), program.Folder + "/locale/");
  EXPECT_EQ(DefaultDomain().Language(), "de_DE");
  // The de_DE catalogue is missing: the two-letter one is used.
  program.Place("de", "default", CompiledCatalogue("de"));
  EXPECT_EQ(Translate(u"Hello world"), u"Hallo Welt");
  EXPECT_EQ(DefaultDomain().CataloguePath(), program.CataloguePath("de", "default"));
}

TEST_F(TranslationTest, LanguageComesFromLangElseLcAllElseLcMessages) {
  struct Case {
    const char* Lang;
    const char* LcAll;
    const char* LcMessages;
    const char* Language;
  };
  // A set, non-empty LANG wins even over LC_ALL, and only the part before the first . is kept, so
  // @latin stays but .ISO-8859-1@euro goes; an empty LANG passes on, .UTF-8 gives an empty
  // language, and english, deu_DEU or nothing set give C.
  const Case cases[] = {
      {"de_DE.UTF-8", "fr_FR.UTF-8", nullptr, "de_DE"},
      {"zh_CN", nullptr, nullptr, "zh_CN"},
      {"sr_RS@latin", nullptr, nullptr, "sr_RS@latin"},
      {".UTF-8", "zh_CN.UTF-8", nullptr, ""},  // the user's locale is not asked
      {"", "zh_CN.UTF-8", "de_DE.UTF-8", "zh_CN"},
      {nullptr, nullptr, "pt_BR.ISO-8859-1@euro", "pt_BR"},
      {nullptr, "C.UTF-8", "de_DE.UTF-8", "C"},
      {nullptr, "english", nullptr, "C"},
      {nullptr, "deu_DEU", nullptr, "C"},
      {nullptr, nullptr, nullptr, "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Lang ? c.Lang : "-") + " / " + (c.LcAll ? c.LcAll : "-") + " / " +
                 (c.LcMessages ? c.LcMessages : "-"));
    // A fresh guard per case clears the variables and restores the fixture's state after the case.
    i18ntest::TLocaleEnvironment local;
    if (c.Lang) local.Set("LANG", c.Lang);
    if (c.LcAll) local.Set("LC_ALL", c.LcAll);
    if (c.LcMessages) local.Set("LC_MESSAGES", c.LcMessages);
    Start();
    EXPECT_EQ(MainTranslator()->Language(), c.Language);
    // Stopped so that the next Start reads the variables again.
    StopTranslation();
  }
}

TEST_F(TranslationTest, LanguageStartingWithADotLeavesTheLanguagePartEmpty) {
  env.Set("LANG", ".UTF-8");
  program.Place("", "default", BuildCatalogue({{"Hello world", "no language"}}));
  Start();
  EXPECT_EQ(Translate(u"Hello world"), u"no language");
  // The empty language leaves an empty folder name in the path.
  EXPECT_EQ(DefaultDomain().CataloguePath(), program.Folder + "/locale//LC_MESSAGES/default.mo");
}

TEST_F(TranslationTest, ChosenLanguageReachesEveryDomain) {
  env.Set("LANG", "pt_BR");
  program.Place("pt", "default", CompiledCatalogue("pt"));
  program.Place("de", "default", CompiledCatalogue("de"));
  Start();
  EXPECT_EQ(Translate(u"Hello world"), u"Olá mundo");
  TGnuGettextInstance& translator = *MainTranslator();
  translator.FindOrAddDomain("cport");
  translator.ChooseLanguage("de_DE.UTF-8");  // a code from the caller keeps its "."
  EXPECT_EQ(translator.Language(), "de_DE.UTF-8");
  // Domain names match without letter case: CPORT finds cport and no third domain is added.
  EXPECT_EQ(translator.FindOrAddDomain("CPORT").Language(), "de_DE.UTF-8");
  EXPECT_EQ(translator.DomainCount(), 2u);
  EXPECT_EQ(Translate(u"Hello world"), u"Hallo Welt");  // "de" is the two-letter candidate
}

TEST(SystemLanguageTest, LocaleIdentifierTable) {
  const std::pair<unsigned, const char*> cases[] = {
      {1030, "da_DK"}, {1031, "de_DE"}, {1032, "gr_GR"}, {1042, "ko_KO"},
      {1046, "pt_BR"}, {2057, "en_UK"}, {2077, "fi_SE"}, {3082, "es_ES"},
      {4103, "de_LU"}, {1041, "C"},     {0, "C"},
  };
  // 1041 and 0 are not in the table and give C.
  for (const auto& [id, code] : cases) EXPECT_EQ(LocaleIdLanguage(id), code) << id;
  i18ntest::TLocaleEnvironment env;
  env.Set("LANG", "de_DE.UTF-8");  // not consulted by SystemLanguage
  // LANG is ignored, and with LC_ALL and LC_MESSAGES unset the result is C; LC_MESSAGES then gives
  // zh_CN with its codeset cut.
  EXPECT_EQ(SystemLanguage(), "C");
  env.Set("LC_MESSAGES", "zh_CN.GB18030");
  EXPECT_EQ(SystemLanguage(), "zh_CN");
}

TEST_F(TranslationTest, TranslationsAreDecodedWithTheLineEndRule) {
  env.Set("LANG", "de");
  program.Place("de", "default", CompiledCatalogue("de"));
  Start();
  EXPECT_EQ(Translate(u"Unable to open com port"), u"Kann COM-Port nicht öffnen");
  EXPECT_EQ(Translate(u" (win error code: %d)"), u" (Windows-Fehlercode: %d)");
  EXPECT_EQ(Translate(u"two\r\nlines"), u"zwei\r\nZeilen");  // key without CR, LF gets its CR
  EXPECT_EQ(Translate(u"two\nlines"), u"zwei\r\nZeilen");
  EXPECT_EQ(Translate(u"smile"), u"Lächeln \U0001F600");  // a four-byte sequence in the catalogue
  const std::u16string header = Translate(u"");
  // The header's LF line ends come back as CR LF too.
  EXPECT_NE(header.find(u"Language: de\r\n"), std::u16string::npos);
  // A prefix of a source string is not found.
  EXPECT_EQ(Translate(u"Hello"), u"Hello");
}

TEST_F(TranslationTest, TranslationThatIsNotUtf8IsAnError) {
  env.Set("LANG", "zh_CN.UTF-8");
  // The zh catalogue is the gbk fixture; its translation does not decode as UTF-8, which raises.
  program.Place("zh", "default", CompiledCatalogue("gbk"));
  Start();
  EXPECT_EQ(TranslateError(u"Unable to open com port"),
            "Error: Could not translate Unable to open com port. Probably because the mo file "
            "doesn't contain utf-8 encoded translations.");
  // Only the failing entry raises; an untranslated text still comes back.
  EXPECT_EQ(Translate(u"other text"), u"other text");
}

TEST_F(TranslationTest, EmptyTranslationOfATextIsAnError) {
  env.Set("LANG", "de");
  program.Place("de", "default", BuildCatalogue({{"", "header"}, {"gone", ""}}));
  Start();
  EXPECT_EQ(TranslateError(u"gone"),
            "Error: Could not translate gone. Probably because the mo file doesn't contain utf-8 "
            "encoded translations.");
  // The empty key still returns its translation, the header.
  EXPECT_EQ(Translate(u""), u"header");
}

TEST_F(TranslationTest, CatalogueErrorsLeaveTranslate) {
  env.Set("LANG", "de");
  const std::string path = program.Place("de", "default", "\x01\x02");
  Start();
  EXPECT_EQ(TranslateError(u"Hello world"),
            "This file is not a valid GNU gettext mo file: " + path);
  EXPECT_EQ(Translate(u"Hello world"), u"Hello world");  // raised once
}

TEST_F(TranslationTest, ResourceStringsGoThroughDefaultThenTheRegisteredDomains) {
  env.Set("LANG", "de_DE.UTF-8");
  program.Place("de", "default", CompiledCatalogue("de"));
  program.Place("de", "cport", CompiledCatalogue("cport"));
  EXPECT_EQ(LoadResString(&SOperationAborted), "Operation aborted");  // not started yet
  Start();
  EXPECT_EQ(LoadResString(&SOperationAborted), "Vorgang abgebrochen");
  // This text is not in the default catalogue, and only default is asked until a domain is
  // registered.
  EXPECT_EQ(LoadResString(&SListIndexError), "List index out of bounds (%d)");
  // The resource lookups so far added no domain.
  EXPECT_EQ(MainTranslator()->DomainCount(), 1u);

  RegisterStringDomain("cport");
  RegisterStringDomain("cport");
  EXPECT_EQ(MainTranslator()->DomainCount(), 1u);  // registering creates no domain
  // "default" first: its translation wins where it has one.
  EXPECT_EQ(LoadResString(&SOperationAborted), "Vorgang abgebrochen");
  // Found in default, so cport is not asked.
  EXPECT_EQ(TranslateResourceText(u"Unable to open com port"), u"Kann COM-Port nicht öffnen");
  // Not in default, so the chain asks cport, and that lookup creates its domain.
  EXPECT_EQ(TranslateResourceText(u"List index out of bounds (%d)"),
            u"Listenindex außerhalb des gültigen Bereichs (%d)");
  EXPECT_EQ(MainTranslator()->DomainCount(), 2u);
  // A lone LF is already changed by "default" (CR LF), so "cport" is never asked.
  EXPECT_EQ(TranslateResourceText(u"lone\nline"), u"lone\r\nline");
  EXPECT_EQ(TranslateResourceText(u"lone\r\nline"), u"cport: eine Zeile");
  EXPECT_EQ(TranslateResourceText(u"untranslated"), u"untranslated");
  // Translated by neither domain: the English text comes back.
  EXPECT_EQ(LoadResString(&SOSError), "System Error.  Code: %d.\r\n%s");
  // A null resource gives an empty string.
  EXPECT_EQ(LoadResourceText(nullptr), "");
  // Translate uses "default" only: the cport catalogue serves resource strings alone.
  EXPECT_EQ(Translate(u"List index out of bounds (%d)"), u"List index out of bounds (%d)");

  // After StopTranslation every path returns its input unchanged, and RegisterStringDomain raises
  // nothing.
  StopTranslation();
  EXPECT_FALSE(TranslationRunning());
  EXPECT_EQ(LoadResString(&SOperationAborted), "Operation aborted");
  EXPECT_EQ(TranslateResourceText(u"Operation aborted"), u"Operation aborted");
  EXPECT_EQ(Translate(u"a\nb"), u"a\nb");  // not running: unchanged
  RegisterStringDomain("ignored");
}

TEST_F(TranslationTest, RuntimeErrorsCarryTheTranslatedMessage) {
  env.Set("LANG", "de");
  program.Place("de", "default", CompiledCatalogue("de"));
  Start();
  std::string message;
  try {
    // SilentAbort raises EAbort carrying the translation of Operation aborted.
    SilentAbort();
  } catch (const EAbort& e) {
    message = e.Message;
  }
  EXPECT_EQ(message, "Vorgang abgebrochen");
}

TEST_F(TranslationTest, CatalogueEmbeddedInTheProgramFile) {
  const std::string catalogue = CompiledCatalogue("de");
  // 64 filler bytes, the marker, its zero position word and 3 pad bytes; the catalogue starts
  // right after them.
  std::string image = std::string(64, 'x') + IndexMarkerText() + std::string(8, '\0') + "pad";
  const std::size_t catalogueAt = image.size();
  image += catalogue;
  const std::size_t indexAt = image.size();
  const std::string name = "locale/de/LC_MESSAGES/default.mo";
  const auto le64 = [](std::uint64_t v) {
    std::string b(8, '\0');
    for (int i = 0; i < 8; ++i) b[i] = static_cast<char>(v >> (8 * i));
    return b;
  };
  // One record: next just past its name, the catalogue's size and start, then the name; le64(0)
  // ends the index.
  image += le64(indexAt + 24 + name.size()) + le64(catalogue.size()) + le64(catalogueAt) + name;
  image += le64(0);
  // The position word after the marker now points at the index.
  image.replace(64 + kIndexMarkerLength, 8, le64(indexAt));
  i18ntest::WriteBytes(program.ProgramPath, image);

  env.Set("LANG", "de_DE.UTF-8");
  Start();
  EXPECT_EQ(Translate(u"Hello world"), u"Hallo Welt");
  // The domain maps the program file itself, starting at the catalogue's offset.
  EXPECT_EQ(DefaultDomain().CataloguePath(), program.ProgramPath);
  EXPECT_EQ(DefaultDomain().CatalogueStart(), catalogueAt);
}

}  // namespace
