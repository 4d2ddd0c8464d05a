#include "support/inifile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/profilereader.h"

namespace fs = std::filesystem;

namespace {

const std::string kFixtures = LEDTEST_FIXTURE_DIR "/profile/";

// A fresh folder per test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string templ = (fs::temp_directory_path() / "inifile_test.XXXXXX").string();
    path_ = ::mkdtemp(templ.data());
  }
  ~TempFolder() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, ec);
    fs::remove_all(path_, ec);
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string file = path_ + "/" + name;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return file;
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

std::vector<std::string> Keys(const TIniFile& ini, const std::string& section) {
  TStringList list;
  list.AddItem("left over");
  ini.ReadKeys(section, list);
  return list.Items();
}

// --- Reading values -------------------------------------------------------------------------

struct TextCase {
  const char* section;
  const char* key;
  const char* fallback;
  std::string expected;
};

TEST(IniFileReadText, FormatRulesOnAModelFile) {
  // rules.ini: CR LF line ends, a byte-order mark, comments, blanks, quotes, repeats, GBK names.
  const TIniFile ini(kFixtures + "rules.ini");
  const TextCase cases[] = {
      {"Config", "Name", "", "Sign 4x16"},
      {"config", "NAME", "", "Sign 4x16"},      // letter case of names ignored
      {"Config", "Rows", "", "4"},              // blanks around name and value removed
      {"Config", "Width", "", "16"},            // tab-indented line
      {"Config", "Empty", "default", ""},       // present and empty: the empty text
      {"Config", "Quoted", "", "\"'ab',13\""},  // quotes kept
      {"Config", "Single", "", "'hello'"},
      {"Config", "Semicolon", "", "1,2 ; not a comment"},
      {"Config", "Equals", "", "a=b=c"},  // split at the first "="
      {"Config", "Twice", "", "first"},   // first occurrence of a key wins
      {"Config", "; Hidden", "-", "-"},   // comment lines are no keys
      {"Config", "# Hidden", "-", "-"},
      {"Config", "NoEquals", "-", "-"},                  // a line without "=" is no key
      {"Config", "Later", "-", "-"},                     // keys of a repeated section are ignored
      {"Spaced Name", "k", "", "v"},                     // blanks inside [ ] removed
      {"Trailer", "k", "", "after bracket"},             // text after "]" ignored
      {"", "Orphan", "-", "-"},                          // key line before the first section
      {"Config", "BaudRate", "2400,9600", "2400,9600"},  // missing key: the default
      {"Config", "BaudRate", "", ""},
      {"Missing", "Name", "dflt", "dflt"},  // missing section
      {"Gbk", "\xB2\xE2\xCA\xD4", "",
       "\xD6\xD0\xCE\xC4"},                          // GBK names and value, bytes as they are
      {"Gbk", "\x81\x61", "", "lower second byte"},  // a second byte is never case-folded
      {"Gbk", "\x81\x41", "", "upper second byte"},
      {"Gbk", "X\x81\x61Y", "", "mixed"},
      {"Gbk", "x\x81\x61y", "", "mixed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ini.ReadText(c.section, c.key, c.fallback), c.expected)
        << "[" << c.section << "] " << c.key;
  }
}

TEST(IniFileReadText, LfLineEndsAndNoFinalLineEnd) {
  TempFolder dir;
  const TIniFile ini(dir.Write("lf.ini", "[A]\nx=1\r\ny = 2\n[B]\nlast=end"));
  EXPECT_EQ(ini.ReadText("A", "x", ""), "1");
  EXPECT_EQ(ini.ReadText("A", "y", ""), "2");
  EXPECT_EQ(ini.ReadText("B", "last", ""), "end");
}

TEST(IniFileReadText, LongValuesAreCutTo2047Bytes) {
  TempFolder dir;
  std::string v3000(3000, 'a');
  for (std::size_t i = 0; i < v3000.size(); ++i) v3000[i] = static_cast<char>('a' + i % 26);
  const std::string v2047 = v3000.substr(0, 2047);
  const std::string megabyte(1 << 20, 'm');
  const TIniFile ini(dir.Write("long.ini", "[A]\nlong=" + v3000 + "\nexact=" + v2047 + "\nhuge=" +
                                               megabyte + "\n" + megabyte + "\nafter=ok\n"));
  EXPECT_EQ(ini.ReadText("A", "long", ""), v2047);
  EXPECT_EQ(ini.ReadText("A", "exact", ""), v2047);
  EXPECT_EQ(ini.ReadText("A", "huge", ""), megabyte.substr(0, 2047));
  EXPECT_EQ(ini.ReadText("A", "after", ""), "ok");        // the 1 MB line without "=" is skipped
  EXPECT_EQ(ini.ReadText("A", "missing", v3000), v2047);  // the default goes through the buffer
}

TEST(IniFileReadText, ZeroBytesInValuesPassThrough) {
  TempFolder dir;
  const TIniFile ini(dir.Write("zero.ini", std::string("[A]\nv=a\0b\nk\0ey=1\n", 17)));
  EXPECT_EQ(ini.ReadText("A", "v", ""), std::string("a\0b", 3));
  EXPECT_EQ(ini.ReadText("A", std::string("k\0ey", 4), "-"), "-");  // no name holds a zero byte
  EXPECT_TRUE(Keys(ini, "A") == std::vector<std::string>{"v"});
}

// --- Numbers --------------------------------------------------------------------------------

TEST(IniFileReadNumber, IntegerRecognition) {
  TempFolder dir;
  const TIniFile ini(dir.Write("num.ini",
                               "[N]\n"
                               "dec=12\nhex0x=0x1F\nhex0X=0X1f\ndollar=$1F\nbarex=x1F\n"
                               "neg=-0x10\nspaced = 12 \n"
                               "point=1.5\nsuffix=12abc\nbig=2147483648\nempty=\nonlyprefix=0x\n"
                               "min=-2147483648\nallf=0xFFFFFFFF\n"));
  const std::pair<const char*, std::int32_t> cases[] = {
      {"dec", 12},   {"hex0x", 31},   {"hex0X", 31},      {"dollar", 31},           {"barex", 31},
      {"neg", -16},  {"spaced", 12},  {"point", 77},      {"suffix", 77},           {"big", 77},
      {"empty", 77}, {"missing", 77}, {"onlyprefix", 77}, {"min", -2147483647 - 1}, {"allf", -1},
  };
  for (const auto& [key, expected] : cases) {
    EXPECT_EQ(ini.ReadNumber("N", key, 77), expected) << key;
  }
  EXPECT_EQ(TIniFile(dir.Path() + "/none.ini").ReadNumber("N", "dec", -3), -3);
}

// --- Key lists ------------------------------------------------------------------------------

TEST(IniFileReadKeys, KeysInFileOrderEachOnce) {
  const TIniFile ini(kFixtures + "rules.ini");
  EXPECT_EQ(Keys(ini, "CustomCmd"), (std::vector<std::string>{"Clear", "Test"}));
  // Repeats (in any letter case) listed once, as first spelt; comments and lines without "=" are
  // no keys; the repeated [Config] section adds nothing.
  EXPECT_EQ(Keys(ini, "config"),
            (std::vector<std::string>{"Name", "Rows", "Width", "Empty", "Quoted", "Single",
                                      "Semicolon", "Equals", "Twice"}));
  EXPECT_TRUE(Keys(ini, "Missing").empty());
  EXPECT_TRUE(Keys(ini, "EmptySection").empty());
  EXPECT_TRUE(Keys(TIniFile(kFixtures + "no-such-file.ini"), "CustomCmd").empty());
}

TEST(IniFileReadKeys, OnlyWholeNamesThatFitTheBufferAreDelivered) {
  // 1023 names of 15 bytes cost 1023 * 16 = 16368 bytes, the final zero byte one more: 15 bytes
  // remain, enough for a name of 14 bytes and not for one of 15.
  std::string head = "[K]\n";
  std::vector<std::string> names;
  for (int i = 0; i < 1023; ++i) {
    char name[16];
    (void)std::snprintf(name, sizeof name, "Key%012d", i);
    names.push_back(name);
    head += std::string(name) + "=v\n";
  }
  TempFolder dir;
  const std::string fits14(14, 'F');
  const TIniFile exact(dir.Write("exact.ini", head + fits14 + "=v\nZ=v\n"));
  std::vector<std::string> expected = names;
  expected.push_back(fits14);
  EXPECT_EQ(Keys(exact, "K"), expected);  // exactly 16384 bytes: Z no longer fits

  const TIniFile over(dir.Write("over.ini", head + std::string(15, 'G') + "=v\nZ=v\n"));
  EXPECT_EQ(Keys(over, "K"), names);  // the first name that does not fit ends the list
}

// --- Bad files ------------------------------------------------------------------------------

void ExpectReadsLikeAMissingFile(const std::string& path) {
  SCOPED_TRACE(path);
  const TIniFile ini(path);
  EXPECT_EQ(ini.ReadText("A", "k", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadNumber("A", "k", 9), 9);
  EXPECT_TRUE(Keys(ini, "A").empty());
}

TEST(IniFileBadInput, MissingFolderFifoDeviceEmptyAndOddNames) {
  TempFolder dir;
  ExpectReadsLikeAMissingFile(dir.Path() + "/missing.ini");
  ExpectReadsLikeAMissingFile(dir.Path());  // a folder
  ExpectReadsLikeAMissingFile(dir.Write("empty.ini", ""));
  ExpectReadsLikeAMissingFile("");
  ExpectReadsLikeAMissingFile("/dev/null");
  ExpectReadsLikeAMissingFile(dir.Write("a.ini", "[A]\nk=v\n") + std::string(1, '\0'));
  const std::string fifo = dir.Path() + "/fifo.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ExpectReadsLikeAMissingFile(fifo);  // must not wait for a writer
}

TEST(IniFileBadInput, UnreadableFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempFolder dir;
  const std::string path = dir.Write("locked.ini", "[A]\nk=v\n");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  ExpectReadsLikeAMissingFile(path);
}

TEST(IniFileBadInput, BinaryGarbageAndLongLinesGiveSomeAnswerAndNeverFail) {
  TempFolder dir;
  std::mt19937 random(12345);
  std::string garbage(200000, '\0');
  for (auto& c : garbage) c = static_cast<char>(random());
  garbage += "\n[A]\nk=v";  // a readable tail after the garbage, without a line end
  const TIniFile ini(dir.Write("garbage.ini", garbage));
  EXPECT_EQ(ini.ReadText("A", "k", ""), "v");
  TStringList list;
  ini.ReadKeys("A", list);
  EXPECT_EQ(list.Count(), 1);

  const TIniFile oneLine(dir.Write("oneline.ini", std::string(1 << 20, '[')));
  EXPECT_EQ(oneLine.ReadText("[", "k", "d"), "d");
  EXPECT_TRUE(Keys(oneLine, std::string((1 << 20) - 1, '[')).empty());
}

TEST(IniFileBadInput, OnlyTheFirstPartOfAHugeFileIsRead) {
  TempFolder dir;
  std::string text = "[A]\nhead=1\n";
  text += std::string(ProfileMaxFileBytes - text.size() - 5, ';');
  text += "\nin=2\nbeyond=3\n";  // "in" ends exactly at the limit (its line end does not fit)
  const TIniFile ini(dir.Write("huge.ini", text));
  EXPECT_EQ(ini.ReadText("A", "head", ""), "1");
  EXPECT_EQ(ini.ReadText("A", "in", ""), "2");
  EXPECT_EQ(ini.ReadText("A", "beyond", "-"), "-");
}

// --- Changes between reads ------------------------------------------------------------------

TEST(IniFileChanges, EveryReadSeesTheCurrentContent) {
  TempFolder dir;
  const std::string path = dir.Write("model.ini", "[A]\nk=one\n");
  const TIniFile ini(path);
  EXPECT_EQ(ini.ReadText("A", "k", ""), "one");
  dir.Write("model.ini", "[A]\nk=two\n");  // same size, same second
  EXPECT_EQ(ini.ReadText("A", "k", ""), "two");
  dir.Write("model.ini", "[A]\nk=three\nm=1\n");
  EXPECT_EQ(ini.ReadText("A", "k", ""), "three");
  EXPECT_EQ(Keys(ini, "A"), (std::vector<std::string>{"k", "m"}));
  fs::remove(path);
  EXPECT_EQ(ini.ReadText("A", "k", "gone"), "gone");
  dir.Write("model.ini", "[A]\nk=back\n");
  EXPECT_EQ(TIniFile(path).ReadText("A", "k", ""), "back");
}

// Sets the modification time of path to stamp (the status-change time moves on regardless).
void SetModified(const std::string& path, const timespec& stamp) {
  const timespec times[2] = {stamp, stamp};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

timespec Modified(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mtim;
}

TEST(IniFileChanges, SettledFilesAreCachedYetEveryChangeIsSeen) {
  // Files whose last change lies further back than the settling time may be served from the
  // cache; each way of changing such a file must still reach the next read.
  TempFolder dir;
  const std::string inPlace = dir.Write("inplace.ini", "[A]\nk=old\n");
  const std::string restored = dir.Write("restored.ini", "[A]\nk=old\n");
  const std::string replaced = dir.Write("replaced.ini", "[A]\nk=old\n");
  const std::string grown = dir.Write("grown.ini", "[A]\nk=old\n");
  std::this_thread::sleep_for(std::chrono::seconds(ProfileSettleSeconds) +
                              std::chrono::milliseconds(200));
  for (const auto* p : {&inPlace, &restored, &replaced, &grown}) {
    const TIniFile ini(*p);
    ASSERT_EQ(ini.ReadText("A", "k", ""), "old");  // parsed and kept
    ASSERT_EQ(ini.ReadText("A", "k", ""), "old");  // from the cache
  }
  // Same size, new modification time.
  dir.Write("inplace.ini", "[A]\nk=new\n");
  // Same size, modification time set back to the old one: only the status-change time differs.
  const timespec old = Modified(restored);
  dir.Write("restored.ini", "[A]\nk=new\n");
  SetModified(restored, old);
  // Replaced by another file of the same size and the same modification time: a new inode.
  const std::string temp = dir.Write("replaced.tmp", "[A]\nk=new\n");
  SetModified(temp, Modified(replaced));
  fs::rename(temp, replaced);
  // Appended to.
  std::ofstream(grown, std::ios::binary | std::ios::app) << "m=2\n";

  for (const auto* p : {&inPlace, &restored, &replaced}) {
    EXPECT_EQ(TIniFile(*p).ReadText("A", "k", ""), "new") << *p;
  }
  EXPECT_EQ(TIniFile(grown).ReadText("A", "m", ""), "2");
}

TEST(IniFileObject, KeepsItsNameAndNeverTouchesTheFile) {
  TempFolder dir;
  const std::string path = dir.Path() + "/./not-yet.ini";
  {
    TIniFile ini(path);
    EXPECT_EQ(ini.FileName(), path);
  }
  EXPECT_FALSE(fs::exists(path));  // neither creating nor destroying made the file
}

}  // namespace
