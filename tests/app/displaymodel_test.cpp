/*
 * Checks the displaymodel readers that take a display model's settings out of an ini file, and the
 * small rules that shape row texts and command list entries. ModelFolder gives each test its own
 * temporary folder, named by process id and test name and wiped before and after, and Write puts a
 * file there byte for byte. The cases cover a missing file, where every reader returns its
 * default, a full model with mixed key case, malformed numbers and binary garbage, and the pure
 * rules that need no file.
 */
#include "app/displaymodel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "support/stringlist.h"

namespace fs = std::filesystem;
namespace dm = displaymodel;

namespace {

class ModelFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("appcore-models-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removing first clears anything an earlier run of the same test left in that folder.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& content) {
    const fs::path path = dir_ / name;
    // Binary mode hands the bytes over unchanged, so the carriage return and zero byte of the
    // garbage file reach the reader as written.
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }
  fs::path dir_;
};

// Only regular files ending in .ini, in any letter case, are found; c.ini.bak and the folder named
// x.ini are left out.
TEST_F(ModelFolder, FindsIniFilesInAnyCaseButNoFolderOrOtherExtension) {
  Write("a.ini", "[BasicParameters]\nName=A\n");
  Write("B.INI", "");
  Write("c.ini.bak", "");
  fs::create_directory(dir_ / "x.ini");
  TStringList list;
  // The stale item shows that FindModelsIn replaces the list's contents instead of appending.
  list.AddItem("old");
  dm::FindModelsIn(dir_.string() + "/", list);
  std::vector<std::string> found = list.Items();
  // Sorted because directory order is not fixed.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found,
            (std::vector<std::string>{(dir_ / "B.INI").string(), (dir_ / "a.ini").string()}));
  // A missing folder empties the list rather than keeping the earlier results.
  dm::FindModelsIn((dir_ / "missing").string(), list);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(ModelFolder, MissingFileGivesEveryDefault) {
  const std::string path = (dir_ / "none.ini").string();
  EXPECT_EQ(dm::ReadListName(path), "");
  EXPECT_EQ(dm::ReadCaption(path), "LED TEST");
  EXPECT_EQ(dm::ReadRowWidth(path), 8);
  EXPECT_EQ(dm::ReadRowCount(path), 1);
  EXPECT_EQ(dm::ReadDefaultRow(path, 1, 1), "888");
  // A row within the row count defaults to "888" and a row beyond it to empty: row 2 is empty with
  // one row but "888" with two.
  EXPECT_EQ(dm::ReadDefaultRow(path, 2, 1), "");
  EXPECT_EQ(dm::ReadDefaultRow(path, 2, 2), "888");
  EXPECT_EQ(dm::ReadAbout(path), "");
  EXPECT_EQ(dm::ReadSendCommand(path), "27,81,65,h1,13");
  EXPECT_EQ(dm::ReadAddress(path), (TDisplayAddress{0, ""}));
  EXPECT_EQ(dm::ReadBaudRates(path), "2400,9600");
  EXPECT_EQ(dm::ReadByteSizes(path), "8,7,6");
  EXPECT_EQ(dm::ReadStopBitList(path), "1,1.5,2");
  EXPECT_EQ(dm::ReadDTRLevel(path), "");
  EXPECT_EQ(dm::ReadRTSLevel(path), "");
  TStringList keys;
  keys.AddItem("old");
  dm::ReadCustomKeys(path, keys);
  EXPECT_EQ(keys.Count(), 0);
  dm::ReadDemoKeys(path, keys);
  EXPECT_EQ(keys.Count(), 0);
  EXPECT_EQ(dm::ReadCustomCommand(path, "Clear"), "");
}

// Section and key names match in any letter case, a hex width such as 0x6 is read as 6, and the
// name also serves as the caption.
TEST_F(ModelFolder, ReadsAModelWithRowsWidthListsAndCommands) {
  const std::string path = Write("sign.ini",
                                 "[basicparameters]\n"
                                 "name=Sign \xd6\xd0\n"
                                 "Width=0x6\n"
                                 "Rows=3\n"
                                 "Default1=\xd6\xd0\xce\xc4\n"
                                 "Default3=12345678\n"
                                 "Default4=never read\n"
                                 "About=two\n"
                                 "Address=0x1A\n"
                                 "BtnSndCmd=\n"
                                 "[PortsConfig]\n"
                                 "BaudRate=\n"
                                 "ByteSize=8\n"
                                 "StopBits=2400, 9600\n"
                                 "dtr=1\n"
                                 "RTS=2\n"
                                 "[CustomCmd]\n"
                                 "Clear=27,67\n"
                                 "Test='T'\n"
                                 "[AutoDemo]\n"
                                 "Welcome=h1,SLEEP(500)\n");
  EXPECT_EQ(dm::ReadListName(path), "Sign \xd6\xd0");
  EXPECT_EQ(dm::ReadCaption(path), "Sign \xd6\xd0");
  EXPECT_EQ(dm::ReadRowWidth(path), 6);
  const int rows = dm::ReadRowCount(path);
  EXPECT_EQ(rows, 3);
  EXPECT_EQ(dm::ReadDefaultRow(path, 1, rows), "\xd6\xd0\xce\xc4");
  // There is no Default2 key, so row 2 takes "888"; row 4 is beyond Rows=3, so its key is never
  // read and gives empty.
  EXPECT_EQ(dm::ReadDefaultRow(path, 2, rows), "888");
  EXPECT_EQ(dm::ReadDefaultRow(path, 3, rows), "12345678");
  EXPECT_EQ(dm::ReadDefaultRow(path, 4, rows), "");
  EXPECT_EQ(dm::ReadSendCommand(path), "");  // present and empty: no default
  EXPECT_EQ(dm::ReadAddress(path), (TDisplayAddress{26, ""}));
  EXPECT_EQ(dm::ReadBaudRates(path), "");
  TStringList items;
  // An empty BaudRate gives no items at all, not one empty item.
  dm::SplitList(dm::ReadBaudRates(path), items);
  EXPECT_EQ(items.Count(), 0);
  dm::SplitList(dm::ReadStopBitList(path), items);
  // Parts keep their blanks, as in " 9600".
  EXPECT_EQ(items.Items(), (std::vector<std::string>{"2400", " 9600"}));
  EXPECT_EQ(dm::ReadDTRLevel(path), "1");  // key names in any letter case
  EXPECT_EQ(dm::ReadRTSLevel(path), "2");  // as written: the opener refuses it
  TStringList keys;
  dm::ReadCustomKeys(path, keys);
  EXPECT_EQ(keys.Items(), (std::vector<std::string>{"Clear", "Test"}));
  // Keys are found in any letter case, so "test" finds Test.
  EXPECT_EQ(dm::ReadCustomCommand(path, "test"), "'T'");
  dm::ReadDemoKeys(path, keys);
  EXPECT_EQ(keys.Items(), std::vector<std::string>{"Welcome"});
  EXPECT_EQ(dm::ReadDemoCommand(path, "Welcome"), "h1,SLEEP(500)");
}

TEST_F(ModelFolder, BadNumbersAndGarbageFallBackToDefaults) {
  const std::string path =
      Write("bad.ini", "[BasicParameters]\nWidth=1.5\nRows=7x\nAddress= 300 \n");
  // 1.5 and 7x are not integers, so width and row count fall back to 8 and 1.
  EXPECT_EQ(dm::ReadRowWidth(path), 8);
  // A bad address is kept as written, so the field that needs it can name it.
  EXPECT_EQ(dm::ReadAddress(path), (TDisplayAddress{0, "300"}));
  EXPECT_EQ(dm::ReadRowCount(path), 1);
  // Nine bytes with no usable section or key, so caption and send command fall back to their
  // defaults.
  const std::string garbage = Write("garbage.ini", std::string("\0\xff[\x80=\n\n=\r", 9));
  EXPECT_EQ(dm::ReadCaption(garbage), "LED TEST");
  EXPECT_EQ(dm::ReadSendCommand(garbage), "27,81,65,h1,13");
}

TEST(ModelRules, RowCountWidthCutAndCommandListEntries) {
  for (const auto& [in, out] :
       std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {3, 3}, {4, 4}, {5, 1}, {7, 1}, {-5, 1}}) {
    // Counts 1 to 4 are kept; 0, 5, 7 and negatives all become 1.
    EXPECT_EQ(dm::NormalRowCount(in), out) << in;
  }
  EXPECT_EQ(dm::FitToWidth("12345678", 6), "123456");
  EXPECT_EQ(dm::FitToWidth("123", 6), "123");
  // A double-byte character that does not fit whole is dropped whole.
  EXPECT_EQ(dm::FitToWidth("\xd6\xd0\xce\xc4", 3), "\xd6\xd0");
  // 'a' takes one byte and the first double-byte character two more; the second would need bytes 4
  // and 5, so it is dropped.
  EXPECT_EQ(dm::FitToWidth("a\xd6\xd0\xce\xc4", 4), "a\xd6\xd0");
  // A zero or negative width gives empty text.
  EXPECT_EQ(dm::FitToWidth("abc", 0), "");
  EXPECT_EQ(dm::FitToWidth("abc", -5), "");
  EXPECT_EQ(dm::DefaultRowKey(3), "Default3");
  // Entries count from 1 while the index counts from 0, so 11 gives "12-- ".
  EXPECT_EQ(dm::CustomListEntry(0, "Clear"), "1-- Clear");
  EXPECT_EQ(dm::CustomListEntry(11, "Test"), "12-- Test");
  EXPECT_EQ(dm::CustomKeyOfEntry("1-- Clear"), "Clear");
  // The key is cut after the first "-- ", so a key that itself contains "--" survives; an empty
  // entry gives an empty key.
  EXPECT_EQ(dm::CustomKeyOfEntry("12-- a--b"), "a--b");
  EXPECT_EQ(dm::CustomKeyOfEntry(""), "");
}

}  // namespace
