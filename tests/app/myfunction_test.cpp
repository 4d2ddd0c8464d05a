/*
 * Tests the string and file helpers fillstr, numstobytes, isnumeric, splitstr and findfiles.
 * RecordingUi swaps the uihooks message box and message pump for recorders while a test runs and
 * restores the old ones afterwards, so tests can count boxes and pump calls. The findfiles tests
 * work in a fresh folder from mkdtemp that is removed at teardown. Table cases cover empty, zero
 * and negative widths, out-of-range and malformed numbers, separators at the ends, and inputs of
 * hundreds of thousands of items.
 */
#include "app/myfunction.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/uihooks.h"
#include "support/exceptions.h"

namespace fs = std::filesystem;

namespace {

// Replaces the message box and the message pump by recorders for the length of a test.
class RecordingUi : public ::testing::Test {
 protected:
  // Keeps the replaced functions so TearDown can put them back.
  void SetUp() override {
    oldBox_ =
        uihooks::SetMessageBoxFunction([this](const AnsiString& title, const AnsiString& text) {
          boxes.emplace_back(title, text);
        });
    oldPump_ = uihooks::SetProcessMessagesFunction([this] { ++pumps; });
  }
  void TearDown() override {
    uihooks::SetMessageBoxFunction(oldBox_);
    uihooks::SetProcessMessagesFunction(oldPump_);
  }

  // Title and text of each box, in the order shown.
  std::vector<std::pair<AnsiString, AnsiString>> boxes;
  int pumps = 0;

 private:
  uihooks::MessageBoxFunction oldBox_;
  uihooks::ProcessMessagesFunction oldPump_;
};

// --- fillstr ----------------------------------------------------------------------------------

TEST(FillStr, RightJustifiesThenReplacesEveryBlank) {
  struct Case {
    AnsiString text;
    int width;
    AnsiString fill, expected;
  };
  // The text is right-justified to the width with blanks, then every blank, the text's own
  // included, becomes the fill; a longer text is never cut. Traced: "ab" at 5 is "   ab", then
  // "***ab"; a two-character fill doubles each blank, so "" at 2 gives "xyxy", and an empty fill
  // removes them.
  const Case cases[] = {
      {"", 3, " ", "   "}, {"", 0, " ", ""},        {"", -2, " ", ""},
      {"", 1, " ", " "},   {"ab", 5, "*", "***ab"}, {"a b", 2, "_", "a_b"},  // never cut
      {"", 3, "", ""},     {"", 2, "xy", "xyxy"},   {"abc", 3, "-", "abc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fillstr(c.text, c.width, c.fill), c.expected) << c.text << "/" << c.width;
  }
}

// --- numstobytes ------------------------------------------------------------------------------

using NumsToBytes = RecordingUi;

TEST_F(NumsToBytes, DecimalPiecesBecomeTheirLowEightBits) {
  // Each piece keeps its low eight bits: 300 is 256 + 44, the byte ",". Empty pieces add nothing,
  // "0x" and "$" hex prefixes are accepted, and -1 gives 0xFF.
  const std::pair<AnsiString, AnsiString> cases[] = {
      {"27,81,65", "\x1B\x51\x41"},
      {"300", ","},
      {"13,,10,", "\r\n"},
      {",65", "A"},
      {"", ""},
      {",,,", ""},
      {"256,-1,0x41,$42", std::string("\0\xFF\x41\x42", 4)},
  };
  for (const auto& [list, expected] : cases) EXPECT_EQ(numstobytes(list), expected) << list;
  // Valid lists never show a box.
  EXPECT_TRUE(boxes.empty());
}

TEST_F(NumsToBytes, BadPieceShowsItsBoxAndAbortsSilently) {
  // Pieces are not trimmed: a trailing blank fails, and a value past the int range fails like any
  // other bad piece, naming it as given.
  const std::pair<AnsiString, AnsiString> cases[] = {
      {"1B", "Command is error:1B"},
      {"27,1B,13", "Command is error:1B"},
      {"27 81", "Command is error:27 81"},   // blanks are not removed
      {"65, 66 ", "Command is error: 66 "},  // leading blanks pass, a trailing one fails
      {"2147483648", "Command is error:2147483648"},
      {"\xB0\xA1", "Command is error:\xB0\xA1"},
  };
  for (const auto& [list, text] : cases) {
    // Cleared so that each case counts only its own box.
    boxes.clear();
    EXPECT_THROW(numstobytes(list), EAbort) << list;
    ASSERT_EQ(boxes.size(), 1u) << list;
    EXPECT_EQ(boxes[0].first, "ERROR");
    EXPECT_EQ(boxes[0].second, text);
  }
}

TEST_F(NumsToBytes, MegabyteListIsConvertedWhole) {
  std::string list;
  // 300,000 pieces with a trailing comma, whose empty last piece adds no byte.
  for (int i = 0; i < 300000; ++i) list += "65,";
  EXPECT_EQ(numstobytes(list), std::string(300000, 'A'));
}

// --- isnumeric --------------------------------------------------------------------------------

TEST(IsNumeric, WholeTextMustBeAFloatingNumber) {
  // Leading blanks pass but trailing ones fail; a lone "." and "E5" count as numbers while "0x1B"
  // and "$1B" do not.
  for (const char* yes : {"7", "1.5", ".", ".5", "5.", "-5", "1e3", " 12", "1E+3", "E5", "007"}) {
    EXPECT_TRUE(isnumeric(yes)) << yes;
  }
  for (const char* no : {"", "'", "H", "-", "+", "E", "12 ", "$1B", "0x1B", "1,5", "1.2.3"}) {
    EXPECT_FALSE(isnumeric(no)) << no;
  }
  // A value beyond the double range throws EOverflow instead of answering false.
  EXPECT_THROW(isnumeric("1e5000"), EOverflow);
}

// --- splitstr ---------------------------------------------------------------------------------

TEST(SplitStr, PartsBetweenSeparatorsUntrimmed) {
  using Items = std::vector<std::string>;
  // Every separator splits, so n separators give n + 1 parts with blanks kept; only empty text
  // gives no parts, and an empty separator leaves the text whole.
  const std::tuple<AnsiString, AnsiString, Items> cases[] = {
      {"", ",", Items{}},
      {"8", ",", Items{"8"}},
      {"1,1.5,2", ",", Items{"1", "1.5", "2"}},
      {"a,", ",", Items{"a", ""}},
      {",", ",", Items{"", ""}},
      {"2400, 9600", ",", Items{"2400", " 9600"}},
      {"a--b----c", "--", Items{"a", "b", "", "c"}},
      {"abc", "", Items{"abc"}},
      {"a,b", ";", Items{"a,b"}},
  };
  for (const auto& [text, separator, items] : cases) {
    EXPECT_EQ(splitstr(text, separator)->Items(), items) << text << " / " << separator;
  }
}

TEST(SplitStr, LongTextWithManySeparators) {
  std::string text;
  for (int i = 0; i < 500000; ++i) text += "x,";
  // 500,000 separators give 500,001 parts, the last one empty.
  const auto list = splitstr(text, ",");
  ASSERT_EQ(list->Count(), 500001);
  EXPECT_EQ(list->Item(499999), "x");
  EXPECT_EQ(list->Item(500000), "");
}

// --- findfiles --------------------------------------------------------------------------------

class FindFiles : public RecordingUi {
 protected:
  void SetUp() override {
    RecordingUi::SetUp();
    std::string templ = (fs::temp_directory_path() / "findfiles_test.XXXXXX").string();
    // mkdtemp overwrites the X's in the buffer and creates the folder, which is why a writable
    // copy of the template is passed.
    folder = ::mkdtemp(templ.data());
  }
  void TearDown() override {
    fs::remove_all(folder);
    RecordingUi::TearDown();
  }
  void Touch(const std::string& name) { std::ofstream(folder + "/" + name) << "[Config]\n"; }
  static std::vector<std::string> Sorted(const TStringList& list) {
    auto items = list.Items();
    std::sort(items.begin(), items.end());
    return items;
  }

  std::string folder;
};

TEST_F(FindFiles, KeepsFilesOfTheExtensionInAnyLetterCase) {
  for (const char* name : {"A.INI", "b.Ini", "c.ini.bak", "d.txt", "noext", ".ini"}) Touch(name);
  fs::create_directory(folder + "/x.ini");
  // A link to a folder still counts as a folder and is left out, while the file named ".ini" is
  // kept.
  fs::create_directory_symlink(folder + "/x.ini", folder + "/linked.ini");
  const std::string dir = folder + "/";
  const std::vector<std::string> models = {dir + ".ini", dir + "A.INI", dir + "b.Ini"};

  EXPECT_EQ(Sorted(*findfiles(folder, ".ini")), models);
  // Every entry, "." and ".." included, lets the window handle its messages first.
  EXPECT_EQ(pumps, 10);
  EXPECT_EQ(Sorted(*findfiles(folder + "/", ".INI")), models);  // ends in "/": trimmed only
  EXPECT_EQ(Sorted(*findfiles("  " + folder + " \t", ".iNi")), models);  // trimmed, "/" added
  EXPECT_EQ(Sorted(*findfiles(folder, ".bak")), std::vector<std::string>{dir + "c.ini.bak"});
  // ".*" keeps every regular file, with or without an extension.
  EXPECT_EQ(Sorted(*findfiles(folder, ".*")),
            (std::vector<std::string>{dir + ".ini", dir + "A.INI", dir + "b.Ini", dir + "c.ini.bak",
                                      dir + "d.txt", dir + "noext"}));
  EXPECT_TRUE(boxes.empty());
}

TEST_F(FindFiles, MissingFolderFileOrEmptyFolderGiveAnEmptyList) {
  Touch("a.ini");
  EXPECT_EQ(findfiles(folder + "/missing", ".ini")->Count(), 0);
  // A file given as the folder yields an empty list without a box.
  EXPECT_EQ(findfiles(folder + "/a.ini", ".ini")->Count(), 0);  // a file, not a folder
  fs::create_directory(folder + "/empty");
  EXPECT_EQ(findfiles(folder + "/empty", ".ini")->Count(), 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(FindFiles, ThreeModelsAmongTenThousandFiles) {
  for (int i = 0; i < 10000 - 3; ++i) {
    // Odd i gets .txt and even i gets .ini.old; neither ends in .ini.
    const std::string name = folder + "/data" + std::to_string(i) + (i % 2 ? ".txt" : ".ini.old");
    ::close(::creat(name.c_str(), 0644));
  }
  for (const char* name : {"one.ini", "TWO.INI", "three.Ini"}) Touch(name);
  const std::string dir = folder + "/";
  EXPECT_EQ(Sorted(*findfiles(folder, ".ini")),
            (std::vector<std::string>{dir + "TWO.INI", dir + "one.ini", dir + "three.Ini"}));
  // 9,997 data files, the 3 models, ".", and ".." make 10,002 pump calls.
  EXPECT_EQ(pumps, 10002);
}

}  // namespace
