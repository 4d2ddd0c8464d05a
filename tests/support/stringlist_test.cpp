// TStringList: adding, clearing, copying, checked item reads and the locale sort.
#include "support/stringlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/exceptions.h"
#include "support/resstrings.h"

namespace {

using namespace std::string_literals;
using Texts = std::vector<std::string>;

// Builds a list by appending each text in the given order.
TStringList Make(const Texts& texts) {
  TStringList list;
  for (const auto& t : texts) list.AddItem(t);
  return list;
}

TEST(TStringList, StartsEmptyAppendsInOrderAndKeepsDuplicates) {
  TStringList list;
  EXPECT_EQ(list.Count(), 0);
  list.AddItem("b");
  list.AddItem("a");
  list.AddItem("b");
  list.AddItem("");
  // A zero byte inside an item is kept, so items are length-counted texts rather than C strings.
  list.AddItem("x\0y"s);
  EXPECT_EQ(list.Items(), (Texts{"b", "a", "b", "", "x\0y"s}));
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Item(4), "x\0y"s);
  list.SetItem(0, "c");
  EXPECT_EQ(list.Item(0), "c");
  list.ClearItems();
  EXPECT_EQ(list.Count(), 0);
  // Clearing an already empty list is allowed and leaves Count at 0.
  list.ClearItems();
  EXPECT_EQ(list.Count(), 0);
}

TEST(TStringList, CopyItemsReplacesByACopyInOrder) {
  TStringList target = Make({"old1", "old2", "old3"});
  TStringList source = Make({"z", "a"});
  target.CopyItems(source);
  EXPECT_EQ(target.Items(), (Texts{"z", "a"}));
  source.AddItem("later");
  EXPECT_EQ(target.Count(), 2);  // a copy, not a view
  target.CopyItems(target);      // copying itself changes nothing
  EXPECT_EQ(target.Items(), (Texts{"z", "a"}));
  target.CopyItems(TStringList());
  EXPECT_EQ(target.Count(), 0);
}

struct IndexCase {
  int count;
  int index;
  const char* message;  // nullptr: the read succeeds
};

TEST(TStringList, ReadingOutsideTheItemsRaisesEStringListError) {
  // clang-format off
  const IndexCase cases[] = {
      {3, 0, nullptr},
      {3, 2, nullptr},
      {3, 3, "List index out of bounds (3)"},
      {3, -1, "List index out of bounds (-1)"},
      {0, 0, "List index out of bounds (0)"},
      {1, 2147483647, "List index out of bounds (2147483647)"},
      {1, -2147483647 - 1, "List index out of bounds (-2147483648)"},
  };
  // clang-format on
  for (const auto& c : cases) {
    TStringList list;
    for (int i = 0; i < c.count; ++i) list.AddItem(std::to_string(i));
    // Each case is tried twice, reading with Item and writing with SetItem. Both must raise the
    // same message for an index outside 0..Count-1. A valid read returns the index as text,
    // because item i was added as std::to_string(i).
    for (int write = 0; write < 2; ++write) {
      try {
        if (write)
          list.SetItem(c.index, "w");
        else
          EXPECT_EQ(list.Item(c.index), std::to_string(c.index));
        // Reached only when nothing was thrown, so an index that should fail fails the test here.
        EXPECT_EQ(c.message, nullptr) << c.index;
      } catch (const EStringListError& e) {
        ASSERT_NE(c.message, nullptr) << c.index;
        EXPECT_EQ(e.Message, c.message);
      }
    }
  }
}

AnsiString Translated(const ResourceString* ref) {
  // Gives its own format for the index message only and passes every other resource string to the
  // default loader.
  return ref == &SListIndexError ? AnsiString("\xCB\xF7\xD2\xFD %d") : DefaultResourceLoader(ref);
}

TEST(TStringList, TheIndexMessageIsAResourceString) {
  const ResourceLoader previous = SetResourceLoader(&Translated);
  std::string message;
  try {
    TStringList().Item(7);
  } catch (const EStringListError& e) {
    message = e.Message;
  }
  // The previous loader is put back right after the throw, so later tests get the default messages
  // again.
  SetResourceLoader(previous);
  // The index 7 is written into the translated format's %d.
  EXPECT_EQ(message, "\xCB\xF7\xD2\xFD 7");
}

struct SortCase {
  const char* rule;
  Texts items;
  Texts sorted;
};

// Items are compared as case-folded bytes, one position at a time. COM10 sorts before COM2 because
// '1' is below '2', and 115200 comes before 19200 for the same reason. A prefix sorts before any
// longer text that starts with it.
TEST(TStringList, SortItemsIgnoresCaseAndComparesDigitsOneByOne) {
  // clang-format off
  const SortCase cases[] = {
      {"the rule's example", {"COM3", "com1", "COM10", "COM2"}, {"com1", "COM10", "COM2", "COM3"}},
      {"device paths", {"/dev/ttyUSB1", "/dev/ttyS0", "/dev/ttyACM0"},
       {"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB1"}},
      {"a prefix first", {"ab", "a", ""}, {"", "a", "ab"}},
      {"numbers as text", {"9600", "115200", "19200", "2400"}, {"115200", "19200", "2400", "9600"}},
      {"empty list", {}, {}},
      {"GBK texts by their bytes", {"\xD6\xD0", "\xB0\xA1", "z"}, {"z", "\xB0\xA1", "\xD6\xD0"}},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Each case starts from a fresh list built in its unsorted order.
    TStringList list = Make(c.items);
    list.SortItems();
    EXPECT_EQ(list.Items(), c.sorted) << c.rule;
  }
  // Items that differ only in case compare equal: both stay, in either order.
  TStringList list = Make({"COM1", "d", "com1"});
  list.SortItems();
  ASSERT_EQ(list.Count(), 3);
  EXPECT_TRUE((list.Item(0) == "COM1" && list.Item(1) == "com1") ||
              (list.Item(0) == "com1" && list.Item(1) == "COM1"));
  EXPECT_EQ(list.Item(2), "d");
}

// Items are added from COM100000 down to COM1, so the sort must reverse almost all of them. In
// byte order a prefix comes first, which puts COM10 right after COM1 and COM99999 last.
TEST(TStringList, SortsALargeList) {
  TStringList list;
  for (int i = 100000; i > 0; --i) list.AddItem("COM" + std::to_string(i));
  list.SortItems();
  EXPECT_EQ(list.Item(0), "COM1");
  EXPECT_EQ(list.Item(1), "COM10");
  EXPECT_EQ(list.Item(list.Count() - 1), "COM99999");
}

}  // namespace
