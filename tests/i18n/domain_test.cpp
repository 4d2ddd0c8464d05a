// TDomain: finding, mapping, checking and searching one domain's catalogue.
#include "i18n/domain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <random>

#include "catalogue_fixtures.h"
#include "i18n/assembly.h"
#include "i18n/catalogue_search.h"
#include "support/exceptions.h"

using i18ntest::BuildCatalogue;
using i18ntest::CompiledCatalogue;
using i18ntest::TTempProgram;

namespace {

// A domain "default" over the program's locale folder in the given language.
struct TDomainOver {
  // Sets the folder, then the language; the catalogue is only looked for at the first lookup.
  TDomainOver(const TTempProgram& program, const std::string& language,
              const char* name = "default")
      : Domain(name) {
    Domain.ChangeFolder(program.LocaleFolder());
    Domain.ChangeLanguage(language);
  }
  TDomain Domain;
};

// Returns the message of the Exception the lookup raises, or (no error) when it returns.
std::string ErrorOf(TDomain& domain, std::string_view key) {
  try {
    domain.FindTranslation(key);
  } catch (const Exception& e) {
    return e.Message;
  }
  return "(no error)";
}

TEST(DomainTest, LittleAndBigEndianCataloguesGiveTheSameTranslations) {
  const std::string le = CompiledCatalogue("de");
  for (const bool bigEndian : {false, true}) {
    TTempProgram program;
    program.Place("de", "default", bigEndian ? i18ntest::ToBigEndian(le) : le);
    TDomainOver d(program, "de");
    EXPECT_EQ(d.Domain.FindTranslation("Unable to open com port"), "Kann COM-Port nicht öffnen");
    EXPECT_EQ(d.Domain.FindTranslation("Hello world"), "Hallo Welt");
    EXPECT_EQ(d.Domain.FindTranslation("two\nlines"), "zwei\nZeilen");
    EXPECT_EQ(d.Domain.FindTranslation("absent"), "absent");
    // Context and plural entries are whole byte strings: EOT and NUL included.
    EXPECT_EQ(d.Domain.FindTranslation("menu\x04Open"), "Öffnen");
    // The plural key is 10 bytes (file, NUL, files) and its translation 13 bytes (Datei, NUL,
    // Dateien); file alone is no key.
    EXPECT_EQ(d.Domain.FindTranslation(std::string("file\0files", 10)),
              std::string("Datei\0Dateien", 13));
    EXPECT_EQ(d.Domain.FindTranslation("file"), "file");
    EXPECT_TRUE(d.Domain.IsLoaded());
    // Set only for the big-endian copy.
    EXPECT_EQ(d.Domain.ByteSwapped(), bigEndian);
  }
}

TEST(DomainTest, EmptyKeyFindsTheHeaderAndAPrefixKeyMatchesNothing) {
  TTempProgram program;
  program.Place("de", "default", CompiledCatalogue("de"));
  TDomainOver d(program, "de");
  // The header is the translation of the empty source string.
  EXPECT_NE(d.Domain.FindTranslation("").find("Content-Type: text/plain; charset=UTF-8"),
            std::string_view::npos);
  EXPECT_EQ(d.Domain.FindTranslation("Hello"), "Hello");  // sorts before "Hello world"
  EXPECT_EQ(d.Domain.FindTranslation("Hello world!"), "Hello world!");
}

TEST(DomainTest, LanguageCandidates) {
  TTempProgram program;
  program.Place("pt", "default", CompiledCatalogue("pt"));
  program.Place("de", "default", CompiledCatalogue("de"));
  program.Place("C", "default", BuildCatalogue({{"Hello world", "C world"}}));
  // A folder named like the catalogue file is no file: the two-letter candidate is used.
  std::filesystem::create_directories(program.CataloguePath("de_AT", "default"));

  struct Case {
    const char* Language;
    const char* Expected;
    const char* Loaded;  // language folder of the catalogue mapped, or "" for none
  };
  // pt_BR falls back to pt, de_AT to de because its catalogue path is a folder; fr_FR and the
  // empty language find nothing and the key comes back.
  const Case cases[] = {
      {"pt_BR", "Olá mundo", "pt"}, {"pt", "Olá mundo", "pt"},    {"de_AT", "Hallo Welt", "de"},
      {"C", "C world", "C"},        {"fr_FR", "Hello world", ""}, {"", "Hello world", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Language);
    TDomainOver d(program, c.Language);
    EXPECT_EQ(d.Domain.FindTranslation("Hello world"), c.Expected);
    if (*c.Loaded != '\0') {
      EXPECT_EQ(d.Domain.CataloguePath(), program.CataloguePath(c.Loaded, "default"));
    } else {
      EXPECT_FALSE(d.Domain.IsLoaded());
      EXPECT_FALSE(d.Domain.LoadPending());  // no catalogue: no further file tests
    }
  }
}

TEST(DomainTest, FullLanguageCandidateComesFirst) {
  TTempProgram program;
  program.Place("de", "default", CompiledCatalogue("de"));
  program.Place("de_DE", "default", CompiledCatalogue("de_DE"));
  TDomainOver d(program, "de_DE");
  // Both catalogues exist; the de_DE text shows which one was mapped.
  EXPECT_EQ(d.Domain.FindTranslation("Hello world"), "Hallo Welt (de_DE)");
}

TEST(DomainTest, ChangingLanguageOrFolderReleasesAndReloads) {
  TTempProgram program;
  program.Place("de", "default", CompiledCatalogue("de"));
  program.Place("pt", "default", CompiledCatalogue("pt"));
  TDomainOver d(program, "xx");
  // There is no catalogue for xx, so the key comes back and no further file test is pending.
  EXPECT_EQ(d.Domain.FindTranslation("Hello world"), "Hello world");
  EXPECT_FALSE(d.Domain.LoadPending());
  d.Domain.ChangeLanguage("de");
  EXPECT_TRUE(d.Domain.LoadPending());
  EXPECT_EQ(d.Domain.FindTranslation("Hello world"), "Hallo Welt");
  // Switching language releases the mapped de catalogue; the next lookup maps pt.
  d.Domain.ChangeLanguage("pt_PT");
  EXPECT_FALSE(d.Domain.IsLoaded());
  EXPECT_EQ(d.Domain.FindTranslation("Hello world"), "Olá mundo");
  TTempProgram other;
  d.Domain.ChangeFolder(other.LocaleFolder());
  // The folder is stored with a trailing slash; the other program has no catalogues.
  EXPECT_EQ(d.Domain.Folder(), other.LocaleFolder() + "/");
  EXPECT_EQ(d.Domain.FindTranslation("Hello world"), "Hello world");
}

TEST(DomainTest, CatalogueWithoutEntriesReturnsEveryKey) {
  TTempProgram program;
  // With no pairs the catalogue is just the 28-byte header with a count of 0.
  program.Place("de", "default", BuildCatalogue({}));
  TDomainOver d(program, "de");
  EXPECT_EQ(d.Domain.FindTranslation("Hello world"), "Hello world");
  // Even the empty key, the header's source string, comes back as given.
  EXPECT_EQ(d.Domain.FindTranslation(""), "");
  EXPECT_TRUE(d.Domain.IsLoaded());
  EXPECT_EQ(d.Domain.EntryCount(), 0u);
}

// Files that are no catalogue: the error names the file, is raised once, and the domain then
// translates nothing until its language changes.
TEST(DomainTest, InvalidCataloguesAreRejectedOnce) {
  std::string pastTheEnd = BuildCatalogue({{"a", "x"}, {"b", "y"}});
  // Source table offset at size - 8: its two 8-byte descriptors need 16 bytes, so the table runs 8
  // bytes past the end.
  i18ntest::PutWord(pastTheEnd, 12, static_cast<std::uint32_t>(pastTheEnd.size()) - 8);
  std::string headerOnly = BuildCatalogue({});
  // 19 bytes end inside the header word at 16.
  headerOnly.resize(19);
  std::string hugeCount = BuildCatalogue({{"a", "x"}});
  // 0x20000000 descriptors of 8 bytes need 2^32 bytes, which wraps to 0 in 32-bit arithmetic.
  i18ntest::PutWord(hugeCount, 8, 0x20000000);
  const std::pair<const char*, std::string> files[] = {
      {"one byte", "\xde"},
      {"two bytes", "\xde\x12"},
      {"three bytes", "\xde\x12\x04"},
      {"other magic", "\x12\x34\x56\x78" + std::string(40, '\0')},
      {"text file", "msgid \"a\"\nmsgstr \"b\"\n"},
      {"header cut short", headerOnly},
      {"source table past the end", pastTheEnd},
      {"entry count past the end", hugeCount},
  };
  for (const auto& [what, bytes] : files) {
    SCOPED_TRACE(what);
    TTempProgram program;
    const std::string path = program.Place("de", "default", bytes);
    TDomainOver d(program, "de");
    // The message ends with the path of the file that was tried.
    EXPECT_EQ(ErrorOf(d.Domain, "a"), "This file is not a valid GNU gettext mo file: " + path);
    EXPECT_EQ(d.Domain.FindTranslation("a"), "a");
    EXPECT_FALSE(d.Domain.IsLoaded());
    d.Domain.ChangeLanguage("de");  // a new language tries again
    EXPECT_EQ(ErrorOf(d.Domain, "a"), "This file is not a valid GNU gettext mo file: " + path);
  }
}

TEST(DomainTest, StringDescriptorPastTheEndIsFoundDuringTheSearch) {
  for (const bool inTranslation : {false, true}) {
    SCOPED_TRACE(inTranslation ? "translation descriptor" : "source descriptor");
    // Seven entries of 8-byte descriptors: the translation table starts at 28 + 8 * 7 = 84, and +
    // 6 * 8 picks the seventh descriptor.
    std::string bytes = BuildCatalogue(
        {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}, {"f", "6"}, {"g", "7"}});
    // Entry 7 ("g"): its source (table at 28) or translation (table at 84) length runs far out.
    i18ntest::PutWord(bytes, (inTranslation ? 84 : 28) + 6 * 8, 0x7fffffff);
    TTempProgram program;
    const std::string path = program.Place("de", "default", bytes);
    TDomainOver d(program, "de");
    EXPECT_EQ(d.Domain.FindTranslation("a"), "1");  // searched via 4, 2, 1: entry 7 is not read
    // The search for g reaches entry 7, so the bad descriptor rejects the whole catalogue at
    // lookup time.
    EXPECT_EQ(ErrorOf(d.Domain, "g"), "This file is not a valid GNU gettext mo file: " + path);
    EXPECT_EQ(d.Domain.FindTranslation("a"), "a");  // rejected: nothing translated any more
    EXPECT_EQ(d.Domain.FindTranslation("g"), "g");
    d.Domain.ChangeLanguage("de");
    // A new language maps the file again, and a lookup that avoids entry 7 works.
    EXPECT_EQ(d.Domain.FindTranslation("a"), "1");
  }
}

TEST(DomainTest, EmptyFileCannotBeMappedAndIsTriedAgain) {
  TTempProgram program;
  const std::string path = program.Place("de", "default", "");
  TDomainOver d(program, "de");
  // Unlike an invalid catalogue, a failed map leaves the load pending, so the next lookup tries
  // again.
  EXPECT_EQ(ErrorOf(d.Domain, "a"), "Cannot create memory map on file " + path);
  EXPECT_TRUE(d.Domain.LoadPending());
  i18ntest::WriteBytes(path, CompiledCatalogue("de"));  // the cause is gone: the next lookup loads
  EXPECT_EQ(d.Domain.FindTranslation("Hello world"), "Hallo Welt");
}

TEST(DomainTest, UnreadableFileCannotBeOpened) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TTempProgram program;
  const std::string path = program.Place("de", "default", CompiledCatalogue("de"));
  ::chmod(path.c_str(), 0);
  // The chmod to 0 leaves no permission, so opening the catalogue fails.
  TDomainOver d(program, "de");
  EXPECT_EQ(ErrorOf(d.Domain, "a"), "Cannot open file " + path);
}

// An embedded catalogue whose program file has gone: the index names it, the open fails.
TEST(DomainTest, MissingProgramFileOfAnEmbeddedCatalogueCannotBeOpened) {
  TTempProgram program;
  const std::string name = "locale/de/LC_MESSAGES/default.mo";
  // Marker at offset 0 with its zero position word, then one record at indexAt with size and
  // offset 0, then the zero terminator; next points just past the name.
  std::string image = IndexMarkerText() + std::string(8, '\0');
  const std::size_t indexAt = image.size();
  std::string record(24, '\0');
  const std::uint64_t next = indexAt + 24 + name.size();
  for (int i = 0; i < 8; ++i) record[i] = static_cast<char>(next >> (8 * i));
  image += record + name + std::string(8, '\0');
  // Patches the position word after the marker with indexAt, little-endian.
  for (int i = 0; i < 8; ++i) image[kIndexMarkerLength + i] = static_cast<char>(indexAt >> (8 * i));
  i18ntest::WriteBytes(program.ProgramPath, image);
  TAssemblyAnalyzer index;
  index.ReadIndexAt(program.ProgramPath, FindIndexPosition(program.ProgramPath));
  ASSERT_EQ(index.EntryCount(), 1u);
  // Removed after the index was read, so the index still lists the catalogue.
  std::filesystem::remove(program.ProgramPath);

  TDomain domain("default", &index);
  domain.ChangeFolder(program.LocaleFolder());
  // de_DE falls back to de, which the index holds under the program folder, so the domain opens
  // the program file.
  domain.ChangeLanguage("de_DE");
  EXPECT_EQ(ErrorOf(domain, "a"), "Cannot open file " + program.ProgramPath);
  EXPECT_TRUE(domain.LoadPending());  // tried again by the next lookup
  EXPECT_EQ(ErrorOf(domain, "a"), "Cannot open file " + program.ProgramPath);
}

// A regular file that cannot be mapped: sysfs attributes refuse mmap.
TEST(DomainTest, FileThatCannotBeMappedGivesTheSystemReason) {
  const char* attribute = "/sys/kernel/profiling";
  if (!std::filesystem::is_regular_file(attribute)) GTEST_SKIP() << "no sysfs here";
  TTempProgram program;
  const std::string path = program.CataloguePath("de", "default");
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Opening the attribute works; mmap fails with ENODEV, whose system text ends the message.
  std::filesystem::create_symlink(attribute, path);
  TDomainOver d(program, "de");
  EXPECT_EQ(ErrorOf(d.Domain, "a"),
            "Cannot map file " + path + " into memory. Reason: No such device");
  EXPECT_TRUE(d.Domain.LoadPending());
}

TEST(DomainTest, UnsortedTableIsSearchedSafely) {
  // Sorted order would be a, b, c, d, e; the search still only reads entries 1..5 in place.
  TTempProgram program;
  program.Place("de", "default",
                BuildCatalogue({{"e", "5"}, {"a", "1"}, {"c", "3"}, {"d", "4"}, {"b", "2"}}));
  TDomainOver d(program, "de");
  // Position 4 ("d") is the first compared; "a" < "d" leads to 2 ("a"), "e" > "d" to 5 ("b").
  EXPECT_EQ(d.Domain.FindTranslation("d"), "4");
  EXPECT_EQ(d.Domain.FindTranslation("a"), "1");
  EXPECT_EQ(d.Domain.FindTranslation("e"), "e");
  EXPECT_EQ(d.Domain.FindTranslation("zz"), "zz");
  EXPECT_TRUE(d.Domain.IsLoaded());
}

// Every source string of sorted tables of every size up to 300 (and one of 5000) is found with at
// most floor(log2 N) + 1 comparisons; keys between and around them are not found.
TEST(DomainTest, SearchFindsEveryEntryWithinTheComparisonBound) {
  // Sizes on both sides of powers of two.
  for (std::uint32_t n :
       {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u, 100u, 255u, 256u, 300u, 5000u}) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::uint32_t i = 0; i < n; ++i) {
      char key[16];
      // Odd numbers padded to six digits sort in number order, e.g. n = 3 gives k000001, k000003,
      // k000005; the probes k000000 to k000006 then alternate between missing and present.
      std::snprintf(key, sizeof key, "k%06u", 2 * i + 1);
      pairs.emplace_back(key, "t" + std::to_string(i));
    }
    const std::string le = BuildCatalogue(pairs);
    for (const bool bigEndian : {false, true}) {
      const std::string bytes = bigEndian ? i18ntest::ToBigEndian(le) : le;
      TCatalogueView view;
      // The byte order is handed in by the test, not detected from the magic.
      ASSERT_TRUE(ReadCatalogueHeader(reinterpret_cast<const unsigned char*>(bytes.data()),
                                      bytes.size(), bigEndian, view));
      // bit_width(5) = 3 and bit_width(5000) = 13.
      const unsigned bound = std::bit_width(n);  // floor(log2 n) + 1
      for (std::uint32_t i = 0; i <= 2 * n; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "k%06u", i);
        unsigned comparisons = 0;
        // Counts each call the search makes to it.
        const auto count = [&comparisons] { ++comparisons; };
        const TSearchResult r = bigEndian ? SearchCatalogue<true>(view, key, count)
                                          : SearchCatalogue<false>(view, key, count);
        ASSERT_LE(comparisons, bound) << "n=" << n << " key=" << key;
        if (i % 2 == 1) {
          ASSERT_EQ(r.Outcome, TSearchOutcome::Found) << "n=" << n << " key=" << key;
          // Key 2 * j + 1 holds t j, e.g. i = 5 gives t2.
          ASSERT_EQ(r.Translation, "t" + std::to_string(i / 2));
        } else {
          ASSERT_EQ(r.Outcome, TSearchOutcome::NotFound) << "n=" << n << " key=" << key;
        }
      }
    }
  }
}

}  // namespace
