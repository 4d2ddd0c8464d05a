// Path rules and the folder listing, on real folders with GBK and UTF-8 file names.
#include "support/paths.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// "昞" in GBK is 0x95 0x5C: its second byte is the byte of "\".
const std::string kGbkBackslash = "\x95\x5C";
// "中" in UTF-8 is E4 B8 AD: three lead-byte values in a row (an odd run).
const std::string kUtf8Zhong = "\xE4\xB8\xAD";

struct DelimiterCase {
  const char* rule;
  std::string delimiters, text;
  int pos;
};

TEST(LastDelimiterAt, LargestPositionOfADelimiterThatIsNotASecondByte) {
  // clang-format off
  const DelimiterCase cases[] = {
      {"the last one", "/", "/a/b/c", 5},
      {"none", "/", "abc", 0},
      {"empty text", "/", "", 0},
      {"empty set", "", "/a/", 0},
      {"any of the set", "./", "/a.b/c", 5},
      {"any of the set, dot last", "./", "/a/b.c", 5},
      // The second-byte rule, seen with the delimiter "\" (a byte GBK uses as a second byte):
      // 0x95 0x5C is one character, so its 0x5C is no delimiter and the real "\" before it wins.
      {"GBK 0x95 0x5C: its 0x5C is a second byte", "\\", "a\\" + kGbkBackslash, 2},
      {"GBK 0x95 0x5C alone", "\\", kGbkBackslash, 0},
      {"after an even run of lead bytes 0x5C is a delimiter", "\\", "\xB0\xA1\\", 3},
      {"after an odd run of three it is a second byte", "\\", "\xB0\xB0\xB0\\x", 0},
      {"a real \\ after the character", "\\", kGbkBackslash + "\\", 3},
      {"a second byte in a-z", "a", "\x81" "a", 0},
      // A byte below 0x40 can never be a GBK second byte: "/" and "." always count, so UTF-8
      // names (an odd run of lead-byte values before "/") split as the file system splits them.
      {"/ after a UTF-8 CJK character", "/", "/home/" + kUtf8Zhong + "/x", 10},
      {"/ after a lone lead byte", "/", "a\x95/", 3},
      {". after a UTF-8 CJK character", ".", kUtf8Zhong + ".ini", 4},
      // zero bytes
      {"a zero byte never matches", "\0"s, "a\0b"s, 0},
      {"a zero byte in the set is ignored", "/\0"s, "a/\0"s, 2},
      {"bytes after a zero byte count", "/", "a\0/b"s, 3},
      {"0x80-0xFF delimiters", "\xFF", "a\xFF" "b\xFF", 4},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(LastDelimiterAt(c.delimiters, c.text), c.pos) << c.rule;
}

TEST(LastDelimiterAt, MegabyteTexts) {
  std::string leads(1 << 20, '\xB0');
  EXPECT_EQ(LastDelimiterAt("\\", leads + "\\"), (1 << 20) + 1);  // an even run
  EXPECT_EQ(LastDelimiterAt("\\", "\xB0" + leads + "\\"), 0);     // an odd run
  EXPECT_EQ(LastDelimiterAt("\xB0", leads), (1 << 20) - 1);       // the last first byte
}

struct PartCase {
  std::string path, part;
};

TEST(FolderPart, UpToAndIncludingTheLastSlash) {
  // clang-format off
  const PartCase cases[] = {
      {"/opt/tool/test.exe", "/opt/tool/"},
      {"test.exe", ""},
      {"", ""},
      {"/", "/"},
      {"a/", "a/"},
      {"//x", "//"},
      {"C:\\tool\\test.exe", ""},    // on Linux "\" and ":" are ordinary bytes
      {"C:test.exe", ""},
      {"/d/" + kGbkBackslash + ".ini", "/d/"},
      {"/d/" + kGbkBackslash + "/m.ini", "/d/" + kGbkBackslash + "/"},
      {"/home/" + kUtf8Zhong + "/ledtest", "/home/" + kUtf8Zhong + "/"},
      {"/a\0/b"s, "/a\0/"s},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(FolderPart(c.path), c.part) << c.path;
}

TEST(ExtensionPart, TheExtensionWithItsDot) {
  // clang-format off
  const PartCase cases[] = {
      {"/a/b.ini", ".ini"},
      {"/a.d/b", ""},
      {"b.", "."},
      {"b.tar.gz", ".gz"},
      {"/a/.ini", ".ini"},
      {"b", ""},
      {"", ""},
      {".", "."},
      {"C:\\a.d\\b", ".d\\b"},  // "\" is no delimiter on Linux
      {"/d/" + kGbkBackslash + ".ini", ".ini"},
      {"/d/" + kUtf8Zhong + ".ini", ".ini"},
      {"/d/a.INI", ".INI"},
      {"a.b\0c"s, ".b\0c"s},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(ExtensionPart(c.path), c.part) << c.path;
}

// A fresh folder of real entries, removed at the end.
class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/rules_paths_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void File(const std::string& name, const std::string& content = "x") const {
    std::ofstream(Path(name), std::ios::binary) << content;
  }
  void Dir(const std::string& name) const { ASSERT_EQ(mkdir(Path(name).c_str(), 0755), 0); }

  // Every name readdir() gives for the folder, in its order.
  std::vector<std::string> ReaddirOrder() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir_.c_str());
    while (const dirent* e = readdir(d)) names.emplace_back(e->d_name);
    closedir(d);
    return names;
  }

  std::vector<std::string> List(const std::string& pattern, int mask, int* firstCode = nullptr) {
    std::vector<std::string> names;
    TSearchRec rec;
    int code = ListFirst(pattern, mask, rec);
    if (firstCode != nullptr) *firstCode = code;
    while (code == 0) {
      names.push_back(rec.Name);
      code = ListNext(rec);
    }
    ListClose(rec);
    return names;
  }

  std::string dir_;
};

// FolderExists and EntryExists on one set of paths: a folder, a file, links, missing names.
TEST_F(Folder, FolderExistsOnlyForFoldersAndEntryExistsForAnyEntry) {
  File("f.ini");
  Dir(kGbkBackslash);
  Dir(kUtf8Zhong);
  ASSERT_EQ(symlink(dir_.c_str(), Path("link").c_str()), 0);
  ASSERT_EQ(symlink("/nonexistent", Path("dangling").c_str()), 0);
  // clang-format off
  const struct {
    std::string path;
    bool folder;
    bool entry;
  } cases[] = {
      {dir_, true, true},
      {dir_ + "/", true, true},
      {Path(kGbkBackslash), true, true},
      {Path(kUtf8Zhong), true, true},
      {Path("link"), true, true},
      {Path("dangling"), false, true},  // there, though it leads nowhere
      {Path("f.ini"), false, true},
      {Path("missing"), false, false},
      {"", false, false},
      {Path("f.ini") + "/", false, false},
      {dir_ + "\0/missing"s, true, true},  // the platform sees the path up to its first zero byte
      {Path("f.ini") + "\0x"s, false, true},
      {"\0"s, false, false},
      {std::string(5000, 'a'), false, false},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(FolderExists(c.path), c.folder) << c.path;
    EXPECT_EQ(EntryExists(c.path), c.entry) << c.path;
  }
}

TEST_F(Folder, SameFileFollowsLinksAndOtherSpellingsButNotEqualContents) {
  File("a.ini", "same");
  File("b.ini", "same");
  ASSERT_EQ(symlink(Path("a.ini").c_str(), Path("link.ini").c_str()), 0);
  ASSERT_EQ(symlink("/nonexistent", Path("dangling.ini").c_str()), 0);
  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {Path("a.ini"), Path("a.ini"), true},
      {Path("a.ini"), Path("link.ini"), true},
      {Path("a.ini"), dir_ + "/./a.ini", true},
      {Path("a.ini"), Path("b.ini"), false},  // equal contents are still two files
      {Path("dangling.ini"), Path("dangling.ini"), false},
      {Path("missing"), Path("missing"), false},
      {"", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SameFile(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST_F(Folder, Mask63ListsEveryEntryInThePlatformsOrder) {
  File("a.ini");
  File("B.INI");
  File(".hidden");
  File(kGbkBackslash + ".ini");
  File(kUtf8Zhong + ".ini");
  Dir("x.ini");
  const std::vector<std::string> listed = List(Path("*"), faAnyFile);
  EXPECT_EQ(listed, ReaddirOrder());
  for (const char* name : {".", "..", "a.ini", "B.INI", ".hidden", "x.ini"})
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
  EXPECT_NE(std::find(listed.begin(), listed.end(), kGbkBackslash + ".ini"), listed.end());
  EXPECT_EQ(listed.size(), 8u);
}

TEST_F(Folder, AListedGbkNameWithSecondByte0x5CKeepsItsFolderAndExtension) {
  // The real file "昞.ini" (0x95 0x5C ".ini") and a folder "昞" holding "m.ini": the listing hands
  // the names back byte for byte, and the path rules split them only at the real "/".
  File(kGbkBackslash + ".ini");
  Dir(kGbkBackslash);
  std::ofstream(Path(kGbkBackslash + "/m.ini")) << "[x]";
  std::vector<std::string> paths;
  for (const std::string& name : List(Path("*.ini"), faAnyFile)) paths.push_back(Path(name));
  ASSERT_EQ(paths, (std::vector<std::string>{Path(kGbkBackslash + ".ini")}));
  EXPECT_EQ(FolderPart(paths[0]), dir_ + "/");
  EXPECT_EQ(ExtensionPart(paths[0]), ".ini");
  const std::string inner = Path(kGbkBackslash + "/m.ini");
  EXPECT_EQ(FolderPart(inner), Path(kGbkBackslash + "/"));
  EXPECT_TRUE(FolderExists(FolderPart(inner)));
  EXPECT_EQ(List(FolderPart(inner) + "*.ini", faAnyFile), (std::vector<std::string>{"m.ini"}));
}

TEST_F(Folder, PatternsMatchNamesByteForByte) {
  File("a.ini");
  File("B.INI");
  File("c.ini.bak");
  File(kGbkBackslash + ".ini");
  Dir("x.ini");
  File("ab");
  File("abc");
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  // clang-format off
  const struct {
    std::string pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"*.ini", {"a.ini", "x.ini", kGbkBackslash + ".ini"}},
      {"*.INI", {"B.INI"}},
      {"?.ini", {"a.ini", "x.ini"}},
      {"??.ini", {kGbkBackslash + ".ini"}},
      {"a*", {"a.ini", "ab", "abc"}},
      {"a?", {"ab"}},
      {"*b*", {"ab", "abc", "c.ini.bak"}},
      {"abc", {"abc"}},
      {"*.*.*", {"..", "c.ini.bak"}},  // ".." too: a "*" may match nothing
      {"**c", {"abc"}},
  };
  // clang-format on
  for (const auto& c : cases)
    EXPECT_EQ(sorted(List(Path(c.pattern), faAnyFile)), sorted(c.names)) << c.pattern;
}

TEST_F(Folder, ExcludedAttributesArePassedOver) {
  File("plain");
  File(".hidden");
  Dir("sub");
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  // clang-format off
  const struct {
    int mask;
    std::vector<std::string> names;
  } cases[] = {
      {faAnyFile, {".", "..", ".hidden", "fifo", "plain", "sub"}},
      {0, {"plain"}},
      {faDirectory, {"plain", "sub"}},  // "." and ".." are hidden: their names start with "."
      {faDirectory | faHidden, {".", "..", ".hidden", "plain", "sub"}},
      {faHidden, {".hidden", "plain"}},
      {faSysFile, {"fifo", "plain"}},
      {faReadOnly | faArchive, {"plain"}},
  };
  // clang-format on
  for (const auto& c : cases) EXPECT_EQ(sorted(List(Path("*"), c.mask)), sorted(c.names)) << c.mask;
}

TEST_F(Folder, TheRecordCarriesNameSizeAttributesAndTime) {
  File("five", "12345");
  Dir("sub");
  TSearchRec rec;
  ASSERT_EQ(ListFirst(Path("five"), faAnyFile, rec), 0);
  EXPECT_EQ(rec.Name, "five");
  EXPECT_EQ(rec.Size, 5);
  EXPECT_EQ(rec.Attr & (faDirectory | faHidden | faSysFile), 0);
  EXPECT_NE(rec.Attr & faArchive, 0);
  struct stat st {};
  ASSERT_EQ(stat(Path("five").c_str(), &st), 0);
  EXPECT_LE(std::llabs(rec.Time - static_cast<long long>(st.st_mtime)), 14 * 3600);
  EXPECT_NE(rec.Handle, nullptr);
  ListClose(rec);
  ASSERT_EQ(ListFirst(Path("sub"), faAnyFile, rec), 0);
  EXPECT_EQ(rec.Attr & faDirectory, faDirectory);
  ListClose(rec);
  const std::string longName(255, 'n');
  File(longName);
  ASSERT_EQ(ListFirst(Path("n*"), faAnyFile, rec), 0);
  EXPECT_EQ(rec.Name, longName);
  ListClose(rec);
}

TEST_F(Folder, FailuresGiveTheErrnoCodeAndLeaveNothingOpen) {
  File("f");
  // clang-format off
  const struct {
    const char* rule;
    std::string pattern;
    int code;
  } cases[] = {
      {"missing folder", Path("missing/*"), ENOENT},
      {"a file as folder", Path("f/*"), ENOTDIR},
      {"nothing matches", Path("*.none"), ENOENT},
      {"a folder without a file pattern", dir_ + "/", ENOENT},
      {"an empty pattern", "", ENOENT},
  };
  // clang-format on
  for (const auto& c : cases) {
    TSearchRec rec;
    EXPECT_EQ(ListFirst(c.pattern, faAnyFile, rec), c.code) << c.rule;
    EXPECT_EQ(rec.Handle, nullptr) << c.rule;
    ListClose(rec);
  }
}

TEST_F(Folder, TheEndLeavesTheListingOpenUntilListClose) {
  File("only");
  TSearchRec rec;
  ASSERT_EQ(ListFirst(Path("only"), faAnyFile, rec), 0);
  EXPECT_EQ(ListNext(rec), ENOENT);
  EXPECT_NE(rec.Handle, nullptr);
  EXPECT_EQ(ListNext(rec), ENOENT);  // still the end
  ListClose(rec);
  EXPECT_EQ(rec.Handle, nullptr);
  ListClose(rec);  // a second close does nothing
  EXPECT_EQ(ListNext(rec), EBADF);
}

TEST_F(Folder, NoDescriptorIsLeftBehind) {
  File("a");
  auto openDescriptors = [] {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (readdir(d) != nullptr) ++n;
    closedir(d);
    return n;
  };
  const int before = openDescriptors();
  for (int i = 0; i < 1000; ++i) {
    TSearchRec rec;
    if (ListFirst(Path("*"), faAnyFile, rec) == 0)
      while (ListNext(rec) == 0) {
      }
    ListClose(rec);
    ListFirst(Path("missing/*"), faAnyFile, rec);
    ListFirst(Path("*.none"), faAnyFile, rec);
    ASSERT_EQ(ListFirst(Path("a"), faAnyFile, rec), 0);
    ASSERT_EQ(ListFirst(Path("a"), faAnyFile, rec), 0);  // the listing still open is closed first
    ListClose(rec);
  }
  EXPECT_EQ(openDescriptors(), before);
}

TEST_F(Folder, WithoutASlashTheCurrentFolderIsListed) {
  File("here.ini");
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  const std::vector<std::string> listed = List("*.ini", faAnyFile);
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(listed, (std::vector<std::string>{"here.ini"}));
}

TEST_F(Folder, PathologicalPatterns) {
  File(std::string(200, 'a'));
  // many stars against a long name: the matcher back-tracks to one point only
  EXPECT_EQ(List(Path(std::string(100, '*') + "b"), faAnyFile).size(), 0u);
  EXPECT_EQ(List(Path("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*"), faAnyFile).size(), 1u);
  // a megabyte pattern and one with zero bytes and high bytes
  EXPECT_EQ(List(Path(std::string(1 << 20, '?')), faAnyFile).size(), 0u);
  EXPECT_EQ(List(Path("a*\0zz"s), faAnyFile).size(), 1u);
  EXPECT_EQ(List(Path("\xFF\x80*"), faAnyFile).size(), 0u);
}

}  // namespace
