/*
 * Drives the command interpreter SendOut, and SendToCom under it, against a recording host, and
 * checks that writes, pauses, row changes and message boxes come in the expected order.
 * TRecordingTarget turns each host call into one text line in a single events vector. SendOutTest
 * also routes the uihooks message box into that vector, so boxes raised by numstobytes fall in
 * line with the host's own calls. Each Case sets the row texts, the row width and an optional
 * failing write, runs one command, and compares both the kind of exception caught and the whole
 * event list.
 */
#include "app/commandsender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/uihooks.h"
#include "serial/EComPort.h"
#include "support/exceptions.h"
#include "tests/app/hexbytes.h"

namespace {

// Records everything the interpreter asks of its host, in order, as text lines:
// "write: 1b 51", "sleep: 30", "row2=1234", "box: ERROR: Command is null!".
class TRecordingTarget : public TSendTarget {
 public:
  // Filled in call order and compared whole, so any extra, missing or reordered call fails the
  // case.
  std::vector<std::string> events;
  // Indexed by the row number the interpreter passes; the cases set only rows 1 and 2, so any
  // other row reads as empty text.
  std::string rows[5];
  int width = 8;
  // 0 means no write fails, because writes starts counting at 1.
  int failWriteNumber = 0;  // the n-th write (from 1) raises EComPort 2
  int writes = 0;

  AnsiString RowText(int row) override { return rows[row]; }
  // Only this call makes a "rowN=" line, so the expected lists show exactly when the interpreter
  // shortens a row in the host.
  void SetRowText(int row, const AnsiString& text) override {
    rows[row] = text;
    events.push_back("row" + std::to_string(row) + "=" + text);
  }
  int RowWidth() override { return width; }
  void WriteBytes(const AnsiString& bytes) override {
    // Counting before the comparison lets failWriteNumber 1 fail the very first write; a failing
    // write records nothing, so an expected list ends just before it.
    if (++writes == failWriteNumber) throw EComPort(2, 5);
    events.push_back("write:" + Hex(bytes));
  }
  void Pause(int milliseconds) override {
    events.push_back("sleep: " + std::to_string(milliseconds));
  }
  void ShowMessage(const AnsiString& title, const AnsiString& text) override {
    events.push_back("box: " + title + ": " + text);
  }
};

// How a case must end: normally, or by the exception SendOut let through.
enum class Ends { Normally, Abort, ConvertError, Overflow, PortError, RowTooWide };

struct Case {
  // The defaults give row 1 the text "123", an empty row 2, width 8 and no failing write, so most
  // cases name only the command and the events.
  Case(const char* command_, std::vector<std::string> expected_, Ends ends_ = Ends::Normally,
       std::string row1_ = "123", std::string row2_ = "", int width_ = 8, int failWrite_ = 0)
      : command(command_),
        expected(std::move(expected_)),
        ends(ends_),
        row1(std::move(row1_)),
        row2(std::move(row2_)),
        width(width_),
        failWrite(failWrite_) {}
  const char* command;
  std::vector<std::string> expected;
  Ends ends;
  std::string row1;
  std::string row2;
  int width;
  int failWrite;
};

// Lets gtest name a failing parameter by its command text instead of printing the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.command << '"'; }

class SendOutTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // numstobytes shows its box through uihooks: route it into the same record.
    previous_ =
        uihooks::SetMessageBoxFunction([this](const AnsiString& title, const AnsiString& text) {
          target_.events.push_back("box: " + title + ": " + text);
        });
  }
  // Puts back the box function found in SetUp, so later tests do not record into this fixture.
  void TearDown() override { uihooks::SetMessageBoxFunction(previous_); }

  TRecordingTarget target_;
  uihooks::MessageBoxFunction previous_;
};

// Every finished write is followed by a 30 ms pause in the expected lists.
const std::string kW30 = "sleep: 30";

TEST_P(SendOutTest, WritesPausesAndMessagesInOrder) {
  const Case& c = GetParam();
  target_.rows[1] = c.row1;
  target_.rows[2] = c.row2;
  target_.width = c.width;
  target_.failWriteNumber = c.failWrite;
  Ends ended = Ends::Normally;
  // The generic Exception handler is last, so it only gets what no handler above took; it is
  // expected only for the row-too-wide refusal, hence its fixed message.
  try {
    SendOut(target_, c.command);
  } catch (const EAbort&) {
    ended = Ends::Abort;
  } catch (const EConvertError&) {
    ended = Ends::ConvertError;
  } catch (const EOverflow&) {
    ended = Ends::Overflow;
  } catch (const EComPort& e) {
    // failWriteNumber makes WriteBytes throw EComPort(2, 5), and the 2 must come back as
    // PortErrorCode.
    EXPECT_EQ(e.PortErrorCode, 2);
    ended = Ends::PortError;
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message, "Row width 2000000000 is too large to send (at most 65535 bytes)");
    ended = Ends::RowTooWide;
  }
  // Both checks run for every case, so a case that throws still checks what was written before the
  // throw.
  EXPECT_EQ(ended, c.ends) << c.command;
  EXPECT_EQ(target_.events, c.expected) << c.command;
}

// Traced: in "27,81,65,h1,13" the numbers give 1b 51 41, h1 adds row 1's "123" filled with blanks
// to width 8 (31 32 33 and five 20s), and 13 gives 0d, all in one write followed by 30 ms.
// "256,257" keeps the low eight bits, 00 01. A SLEEP first writes what is pending, even nothing,
// then waits, and the end writes again. With width 2000000000 the h1 token is refused after the
// earlier writes and pause have already happened.
INSTANTIATE_TEST_SUITE_P(
    TokenTable, SendOutTest,
    ::testing::Values(
        // Numbers, row text filled to the width, one write at the end.
        Case{"27,81,65,h1,13", {"write: 1b 51 41 31 32 33 20 20 20 20 20 0d", kW30}},
        Case{" 27 , 81 ", {"write: 1b 51", kW30}}, Case{"256,257", {"write: 00 01", kW30}},
        Case{"0x1B", {"write: 1b", kW30}}, Case{",13", {"write: 0d", kW30}},
        Case{"x13", {"write: 0d", kW30}}, Case{"-1", {"write: 01", kW30}},
        Case{"h5,13", {"write: 05 0d", kW30}},
        // Quoted text.
        Case{"'A''B',13", {"write: 41 27 42 0d", kW30}},
        Case{"'AB'CD,13", {"write: 41 42 0d", kW30}},
        Case{"'\xd6\xd0''x' ,13", {"write: d6 d0 27 78 0d", kW30}}, Case{"''", {"write:", kW30}},
        // Pauses: the pending bytes are written before the wait, and the end writes again.
        Case{"12,SLEEP(500),13", {"write: 0c", kW30, "sleep: 500", "write: 0d", kW30}},
        Case{"sleep (100)", {"write:", kW30, "sleep: 100", "write:", kW30}},
        Case{"SLEEP(10)", {"write:", kW30, "sleep: 10", "write:", kW30}},
        Case{"SLEEPY(5)", {"write:", kW30, "sleep: 5", "write:", kW30}},
        Case{"SLEEP( 100 )x,2", {"write:", kW30, "sleep: 100", "write: 02", kW30}},
        Case{"1,SLEEP(-5),2", {"write: 01", kW30, "sleep: 0", "write: 02", kW30}},
        // Row tokens: anything up to the next comma is dropped; shortening is seen by the host.
        Case{"H1X,13", {"write: 31 32 33 20 20 20 20 20 0d", kW30}},
        Case{"h2", {"row2=1234", "write: 31 32 33 34", kW30}, Ends::Normally, "", "123456", 4},
        Case{"h3", {"write: 20 20 20 20", kW30}, Ends::Normally, "", "", 4},
        // GBK: widths count bytes, and the cut may split a double-byte character.
        Case{"h1",
             {"write: d6 d0 ce c4 41 42 20 20", kW30},
             Ends::Normally,
             "\xd6\xd0\xce\xc4"
             "AB"},
        Case{"h1",
             {"row1=\xd6\xd0\xce", "write: d6 d0 ce", kW30},
             Ends::Normally,
             "\xd6\xd0\xce\xc4",
             "",
             3},
        Case{"h1,1", {"row1=", "write: 01", kW30}, Ends::Normally, "abc", "", 0},
        Case{"h1,1", {"row1=", "write: 01", kW30}, Ends::Normally, "abc", "", -5},
        // A width no serial line could carry in reasonable time is refused, nothing is written.
        Case{"1,SLEEP(5),h1,2",
             {"write: 01", kW30, "sleep: 5"},
             Ends::RowTooWide,
             "abc",
             "",
             2000000000},
        Case{"h1", {"write:" + Hex(std::string(65535, ' ')), kW30}, Ends::Normally, "", "", 65535},
        // The interpreter's own messages: nothing pending is written.
        Case{"", {"box: ERROR: Command is null!"}}, Case{" \t  ", {"box: ERROR: Command is null!"}},
        Case{"'ABC", {"box: ERROR: Command is error!"}},
        Case{"1,'a''bc", {"box: ERROR: Command is error!"}},
        Case{"SLEEP(x)", {"box: ERROR: Command is error!"}},
        Case{"SLEEP100", {"box: ERROR: Command is error!"}},
        Case{"1,SLEEP(5),'x", {"write: 01", kW30, "sleep: 5", "box: ERROR: Command is error!"}},
        // A bad byte number: numstobytes' box, then the silent abort.
        Case{".5", {"box: ERROR: Command is error:.5"}, Ends::Abort},
        Case{".", {"box: ERROR: Command is error:."}, Ends::Abort},
        Case{"$1B", {"box: ERROR: Command is error:1B"}, Ends::Abort},
        Case{"SLEP(100)", {"box: ERROR: Command is error:100)"}, Ends::Abort},
        Case{"27 81", {"box: ERROR: Command is error:27 81"}, Ends::Abort},
        Case{"1,SLEEP(5),2,1B",
             {"write: 01", kW30, "sleep: 5", "box: ERROR: Command is error:1B"},
             Ends::Abort},
        // A pause argument that is numeric but no integer: the write before it is done.
        Case{"1,SLEEP(1.5),2", {"write: 01", kW30}, Ends::ConvertError},
        Case{"SLEEP(1e1)", {"write:", kW30}, Ends::ConvertError},
        Case{"1,SLEEP(1e5000),2", {}, Ends::Overflow},
        // A failing write ends the command before its 30 ms.
        Case{"1,SLEEP(5),2", {}, Ends::PortError, "", "", 8, 1},
        Case{"1,SLEEP(5),2", {"write: 01", kW30, "sleep: 5"}, Ends::PortError, "", "", 8, 2}));

// SendToCom writes the bytes as given, a zero byte included, and still pauses 30 ms when there are
// none.
TEST(SendToCom, WritesThenPausesEvenForNothing) {
  TRecordingTarget target;
  SendToCom(target, "");
  SendToCom(target, std::string("\0A", 2));
  EXPECT_EQ(target.events, (std::vector<std::string>{"write:", kW30, "write: 00 41", kW30}));
}

TEST(SendTarget, DefaultMessageBoxGoesThroughTheInstalledBoxFunction) {
  // Overrides everything but ShowMessage, so the base class's message box is the one this test
  // exercises.
  struct TPlain : TSendTarget {
    AnsiString RowText(int) override { return ""; }
    void SetRowText(int, const AnsiString&) override {}
    int RowWidth() override { return 8; }
    void WriteBytes(const AnsiString&) override {}
    void Pause(int) override {}
  } target;
  std::vector<std::string> boxes;
  // Restored before the comparison below, so the capturing function does not outlive this test.
  const auto previous =
      uihooks::SetMessageBoxFunction([&](const AnsiString& title, const AnsiString& text) {
        boxes.push_back(title + "|" + text);
      });
  // Blank-only text gives the null-command box and returns normally; "1B" is no byte number, so
  // numstobytes shows its box and throws EAbort.
  SendOut(target, "  ");
  EXPECT_THROW(SendOut(target, "1B"), EAbort);
  uihooks::SetMessageBoxFunction(previous);
  EXPECT_EQ(boxes,
            (std::vector<std::string>{"ERROR|Command is null!", "ERROR|Command is error:1B"}));
}

}  // namespace

namespace {

// One expected write of 200,000 bytes (three characters each after "write:") leaves room only for
// the 100,000 numbers and the 100,000 quoted q's, so the million x's add no byte.
TEST(SendOutLongCommands, MegabyteCommandsAreInterpretedWhole) {
  TRecordingTarget target;
  std::string numbers;
  for (int i = 0; i < 100000; ++i) numbers += "65,";
  SendOut(target, numbers + std::string(1000000, 'x') + ",'" + std::string(100000, 'q') + "'");
  // ASSERT stops the test on a wrong count, so the indexing below never reads past the vector.
  ASSERT_EQ(target.events.size(), 2u);
  EXPECT_EQ(target.events[0].size(), std::string("write:").size() + 3 * 200000);
  EXPECT_EQ(target.events[1], kW30);
}

}  // namespace
