// Brace fields of the command language, through the interpreter: the bytes each write carries,
// the "{" texts that keep their old meaning, and the command errors with their reasons.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/commandsender.h"
#include "app/uihooks.h"
#include "support/exceptions.h"
#include "tests/app/hexbytes.h"

namespace {

// Records writes, pauses, reasons and boxes as lines ("write: 02 01", "sleep: 30",
// "reason: ...", "box: ERROR: Command is error!"); the address and the clock are fixed.
class TFieldTarget : public TSendTarget {
 public:
  std::vector<std::string> events;
  std::string rows[5] = {"", "HELLO", "", "", ""};
  TDisplayAddress address{1, ""};
  TLocalTime now{2026, 12, 13, 8, 30, 0, 0};  // a Sunday

  AnsiString RowText(int row) override { return rows[row]; }
  void SetRowText(int row, const AnsiString& text) override { rows[row] = text; }
  int RowWidth() override { return 8; }
  void WriteBytes(const AnsiString& bytes) override { events.push_back("write:" + Hex(bytes)); }
  void Pause(int milliseconds) override {
    events.push_back("sleep: " + std::to_string(milliseconds));
  }
  void ShowMessage(const AnsiString& title, const AnsiString& text) override {
    events.push_back("box: " + title + ": " + text);
  }
  TDisplayAddress Address() override { return address; }
  TLocalTime Now() override { return now; }
  void CommandError(const AnsiString& reason) override { events.push_back("reason: " + reason); }
};

const std::string kW30 = "sleep: 30";
const std::string kBox = "box: ERROR: Command is error!";

// One write of the given hex bytes, then the end of the command.
std::vector<std::string> Wrote(const std::string& hex) { return {"write: " + hex, kW30}; }
// A command error: its reason, the box, nothing more.
std::vector<std::string> Refused(const std::string& reason) { return {"reason: " + reason, kBox}; }

struct Case {
  std::string command;
  std::vector<std::string> expected;
  int address = 1;
};

void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.command.substr(0, 80) << '"'; }

class BraceFieldTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    previous_ =
        uihooks::SetMessageBoxFunction([this](const AnsiString& title, const AnsiString& text) {
          target_.events.push_back("box: " + title + ": " + text);
        });
  }
  void TearDown() override { uihooks::SetMessageBoxFunction(previous_); }

  TFieldTarget target_;
  uihooks::MessageBoxFunction previous_;
};

TEST_P(BraceFieldTest, WritesWhatTheFieldsMakeOrRefusesWithItsReason) {
  const Case& c = GetParam();
  target_.address.Value = c.address;
  try {
    SendOut(target_, c.command);
  } catch (const EAbort&) {
    target_.events.push_back("abort");
  }
  EXPECT_EQ(target_.events, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, BraceFieldTest,
    ::testing::Values(
        // The four frames of the README, byte for byte (row 1 "HELLO", width 8).
        // An ASCII-hex 16-bit sum over STX..ETX after a 2-digit ASCII address.
        Case{"{BEGIN},2,{ADDR:DEC2},'T',h1,3,{END},{SUM16:HEX},13",
             Wrote("02 30 31 54 48 45 4c 4c 4f 20 20 20 03 30 32 38 45 0d")},
        // An XOR of the data in hex.
        Case{"2,{BEGIN},'D01',h1,{END},3,{XOR8:HEX}",
             Wrote("02 44 30 31 48 45 4c 4c 4f 20 20 20 03 32 37")},
        // STX, address, 2-byte LE length of command + data, CRC-16/MODBUS low byte first, ETX.
        Case{"2,{BEGIN:c},{ADDR},{LEN16:LE:d},{BEGIN:d},'Q','A',h1,{END:d},{END:c},"
             "{CRC16/MODBUS:LE:c},3",
             Wrote("02 01 0a 00 51 41 48 45 4c 4c 4f 20 20 20 76 33 03")},
        // A BCD clock command in the same frame.
        Case{"2,{BEGIN:c},{ADDR},{LEN16:LE:d},{BEGIN:d},'T',{TIME:BCD:YYMMDDhhmmssW},{END:d},"
             "{END:c},{CRC16/MODBUS:LE:c},3",
             Wrote("02 01 08 00 54 26 12 13 08 30 00 00 44 21 03")},
        // Each named CRC over "123456789" and the parametric form of the same model.
        Case{"{BEGIN},'123456789',{END},{CRC16/MODBUS},{CRC:16:0x8005:0xFFFF:true:true:0x0000}",
             Wrote("31 32 33 34 35 36 37 38 39 4b 37 4b 37")},
        Case{"{BEGIN:a},'123456789',{END:a},{crc16/ccitt-false:a},"
             "{CRC:16:0x1021:0xffff:false:false:0:a}",
             Wrote("31 32 33 34 35 36 37 38 39 29 b1 29 b1")},
        Case{"{BEGIN:a},'123456789',{END:a},{CRC16/XMODEM:a},{CRC:16:4129:0:FALSE:False:0:a}",
             Wrote("31 32 33 34 35 36 37 38 39 31 c3 31 c3")},
        Case{"{BEGIN:a},'123456789',{END:a},{CRC16/ARC:a},{CRC:16:0x8005:0:true:true:0:a}",
             Wrote("31 32 33 34 35 36 37 38 39 bb 3d bb 3d")},
        Case{"{BEGIN:a},'123456789',{END:a},{CRC32:a},"
             "{CRC:32:0x04C11DB7:0xFFFFFFFF:true:true:0xFFFFFFFF:a}",
             Wrote("31 32 33 34 35 36 37 38 39 cb f4 39 26 cb f4 39 26")},
        Case{"{BEGIN},'123456789',{END},{CRC:8:0x07:0:false:false:0}",
             Wrote("31 32 33 34 35 36 37 38 39 f4")},
        // Byte order and hex digits.
        Case{"{BEGIN},'123456789',{END},{CRC16/MODBUS:HEX},{CRC16/MODBUS:LE:HEX},{CRC16/MODBUS:LE}",
             Wrote("31 32 33 34 35 36 37 38 39 34 42 33 37 33 37 34 42 37 4b")},
        Case{"{BEGIN},'123456789',{END},{CRC32:LE},{SUM16:le:hex}",
             Wrote("31 32 33 34 35 36 37 38 39 26 39 f4 cb 44 44 30 31")},
        // The simple sums; without {BEGIN} a checksum covers the write up to itself.
        Case{"1,2,3,{SUM8},{XOR8},{LRC8}", Wrote("01 02 03 06 06 ee")},
        Case{"255,255,{SUM16},{SUM8}", Wrote("ff ff 01 fe fd")},
        // An open span runs to the byte before the checksum; a later span mark changes nothing.
        Case{"9,{BEGIN:x},1,2,{SUM8:x},3,{END:x}", Wrote("09 01 02 03 03")},
        // Lengths: before their span (the usual place), after it, of an open span (to the end of
        // the write), as decimal digits, and a checksum over a frame sees its length.
        Case{"2,{LEN8},{BEGIN},'abc',{END},3", Wrote("02 03 61 62 63 03")},
        Case{"{BEGIN},'abc',{END},{LEN8}", Wrote("61 62 63 03")},
        Case{"{LEN16:DEC:4:p},{BEGIN:p},'hello'", Wrote("30 30 30 35 68 65 6c 6c 6f")},
        Case{"{LEN16:p:HEX:LE},{BEGIN:p},'abc',{END:p}", Wrote("30 33 30 30 61 62 63")},
        Case{"{LEN16},{BEGIN},'abc',{END}", Wrote("00 03 61 62 63")},
        Case{"{LEN8},1,2", Wrote("03 01 02")},  // no {BEGIN}: the whole write
        Case{"{BEGIN},{LEN8:d},{BEGIN:d},'x',{END:d},{END},{SUM8}", Wrote("01 78 79")},
        // Two frames in one write: a span begun again restarts, each field takes its own.
        Case{"{LEN8:f},{BEGIN:f},'ab',{END:f},{XOR8:f},{LEN8:f},{BEGIN:f},'cde',{END:f},{XOR8:f}",
             Wrote("02 61 62 03 03 63 64 65 62")},
        Case{"{BEGIN:f},'ab',{BEGIN:f},'c',{SUM8:f},{END:f},{LEN8:f}", Wrote("61 62 63 63 02")},
        // Every write has its own spans: a frame before and after a pause.
        Case{"{BEGIN},1,{END},{SUM8},SLEEP(5),{BEGIN},2,{END},{SUM8}",
             {"write: 01 01", kW30, "sleep: 5", "write: 02 02", kW30}},
        // The address in its four forms; the clock as digits and in BCD.
        Case{"{ADDR},{ADDR:HEX2},{ADDR:dec2},{ADDR:DEC3}", Wrote("1a 31 41 32 36 30 32 36"), 26},
        Case{"{TIME:YYYY-MM-DD hh:mm:ss W}",
             Wrote("32 30 32 36 2d 31 32 2d 31 33 20 30 38 3a 33 30 3a 30 30 20 30")},
        Case{"{TIME:BCD:YYYY},{time:bcd:W}", Wrote("20 26 00")},
        // A double-byte character is a literal whole: its second byte "W" is no weekday.
        Case{"{TIME:\x81WYY\xd6\xd0}", Wrote("81 57 32 36 d6 d0")},
        // Names in any case; what follows "}" up to the comma is ignored.
        Case{"1,{sum8}zz,2,{Begin},3,{end}x,{xor8}", Wrote("01 01 02 03 03")}));

// "{" that starts no field keeps its old meaning: the "{" is dropped, then the rest is read.
INSTANTIATE_TEST_SUITE_P(
    OldMeaning, BraceFieldTest,
    ::testing::Values(Case{"{13", Wrote("0d")}, Case{"{H1}", Wrote("48 45 4c 4c 4f 20 20 20")},
                      Case{"{x13}", {"box: ERROR: Command is error:13}", "abort"}},
                      Case{"{SLEEP(5)}", {"write:", kW30, "sleep: 5", "write:", kW30}},
                      Case{"'{SUM8}',1", Wrote("7b 53 55 4d 38 7d 01")}, Case{"{},1", Wrote("01")},
                      Case{"{SUM8,1", Wrote("08 01")}, Case{"{ABC,7", Wrote("07")},
                      Case{"{SLEEPY}", {kBox}},
                      Case{"{FOO:1}", {"box: ERROR: Command is error:1}", "abort"}},
                      Case{"{{SUM8}", Wrote("00")}));

// Errors: the reason names the field and its column; nothing pending is written, earlier writes
// stay done.
INSTANTIATE_TEST_SUITE_P(
    BadInput, BraceFieldTest,
    ::testing::Values(
        Case{"1,{FOO}", Refused("{FOO} at column 3: there is no field named FOO")},
        Case{"  {ADRR},1", Refused("{ADRR} at column 3: there is no field named ADRR")},
        Case{"1,SLEEP(5),{ADRR}",
             {"write: 01", kW30, "sleep: 5",
              "reason: {ADRR} at column 12: there is no field "
              "named ADRR",
              kBox}},
        Case{"{CRC:16:0x1021}",
             Refused("{CRC:16:0x1021} at column 1: CRC needs width:poly:init:refin:refout:xorout "
                     "(for example CRC:16:0x1021:0xFFFF:false:false:0x0000)")},
        Case{"{TIME}", Refused("{TIME} at column 1: TIME needs a format (for example "
                               "TIME:hh:mm:ss)")},
        Case{"{BEGIN:a:b}", Refused("{BEGIN:a:b} at column 1: a span mark takes one span name at "
                                    "most")},
        Case{"{BEGIN:9}", Refused("{BEGIN:9} at column 1: span name '9': expected a letter, then "
                                  "letters, digits, '_' or '-' (at most 32; not BE, LE, HEX or "
                                  "DEC)")},
        Case{"{SUM8:a:b}", Refused("{SUM8:a:b} at column 1: two span names are given: 'b'")},
        Case{"{SUM8:1}", Refused("{SUM8:1} at column 1: unknown option '1'; expected a span name, "
                                 "BE, LE or HEX")},
        Case{"{SUM8:BE:LE}", Refused("{SUM8:BE:LE} at column 1: the byte order is given twice")},
        Case{"{SUM8:}", Refused("{SUM8:} at column 1: an argument is empty (two ':' in a row, or "
                                "':' before '}')")},
        Case{"{ADDR:HEX2:DEC2}",
             Refused("{ADDR:HEX2:DEC2} at column 1: ADDR takes one option at most: HEX2, DEC2 or "
                     "DEC3")},
        Case{"{ADDR:HEX}", Refused("{ADDR:HEX} at column 1: ADDR option 'HEX': expected HEX2, "
                                   "DEC2 or DEC3")},
        Case{"{LEN8:DEC}", Refused("{LEN8:DEC} at column 1: DEC needs its number of digits (for "
                                   "example DEC:4)")},
        Case{"{LEN8:3}", Refused("{LEN8:3} at column 1: a number of digits needs DEC (for example "
                                 "DEC:4)")},
        Case{"{LEN8:HEX:DEC:2}",
             Refused("{LEN8:HEX:DEC:2} at column 1: HEX and DEC cannot be used together")},
        Case{"{LEN16:DEC:11}", Refused("{LEN16:DEC:11} at column 1: number of digits '11': "
                                       "expected 1 to 10")},
        Case{"{LEN16:DEC:4:LE}", Refused("{LEN16:DEC:4:LE} at column 1: decimal digits have no "
                                         "byte order (BE or LE)")},
        // Spans never begun, begun too late, begun before a pause, ended before begun.
        Case{"1,{SUM8:x}", Refused("{SUM8:x} at column 3: span X is not begun in this write")},
        Case{"1,{SUM8:x},{BEGIN:x}",
             Refused("{SUM8:x} at column 3: span X is not begun in this write")},
        Case{"{LEN8:x},1", Refused("{LEN8:x} at column 1: span X is not begun in this write")},
        Case{"{END:x},{BEGIN:x}",
             Refused("{END:x} at column 1: span X has no open {BEGIN} before this {END}")},
        Case{"{END}", Refused("{END} at column 1: the unnamed span has no open {BEGIN} before "
                              "this {END}")},
        Case{"{BEGIN:c},1,SLEEP(5),2,{CRC16/MODBUS:c}",
             {"write: 01", kW30, "sleep: 5",
              "reason: {CRC16/MODBUS:c} at column 24: span C began before a pause; a span lives "
              "inside one write",
              kBox}},
        Case{"{BEGIN:c},1,SLEEP(5),{END:c}",
             {"write: 01", kW30, "sleep: 5",
              "reason: {END:c} at column 22: span C began before a pause; a span lives inside one "
              "write",
              kBox}},
        Case{"{LEN8:d},SLEEP(5),{BEGIN:d},1",
             Refused("{LEN8:d} at column 1: span D is not begun in this write")},
        // Lengths that do not fit; nothing of the write goes out, not even before the field.
        Case{"1,{LEN8},{BEGIN},'" + std::string(300, 'x') + "'",
             Refused("{LEN8} at column 3: length 300 does not fit in this field (at most 255)")},
        Case{"{LEN16:DEC:2},{BEGIN},'" + std::string(100, 'x') + "'",
             Refused("{LEN16:DEC:2} at column 1: length 100 does not fit in this field (at most "
                     "99)")},
        Case{"{ADDR:DEC2}",
             Refused("{ADDR:DEC2} at column 1: address 100 does not fit in 2 "
                     "decimal digits"),
             100},
        // The CRC model.
        Case{"{CRC:12:0x80F:0:false:false:0}",
             Refused("{CRC:12:0x80F:0:false:false:0} at column 1: CRC width '12': expected 8, 16 "
                     "or 32")},
        Case{"{CRC:8:0x107:0:false:false:0}",
             Refused("{CRC:8:0x107:0:false:false:0} at column 1: CRC poly '0x107' is wider than "
                     "the CRC width of 8 bits")},
        Case{"{CRC:16:0x1021:0:maybe:false:0}",
             Refused("{CRC:16:0x1021:0:maybe:false:0} at column 1: CRC refin 'maybe': expected "
                     "true or false")},
        Case{"{CRC:32:0x1FFFFFFFF:0:true:true:0}",
             Refused("{CRC:32:0x1FFFFFFFF:0:true:true:0} at column 1: CRC poly '0x1FFFFFFFF': "
                     "expected a number (decimal, or hexadecimal after 0x) of at most 32 bits")},
        // A clock format that writes no part of the time.
        Case{"{TIME:abc}", Refused("{TIME:abc} at column 1: TIME format 'abc' has nothing to "
                                   "write: it holds none of YYYY, YY, MM, DD, hh, mm, ss, W")},
        Case{"{TIME:\x81W}", Refused("{TIME:\x81W} at column 1: TIME format '\x81W' has nothing "
                                     "to write: it holds none of YYYY, YY, MM, DD, hh, mm, ss, W")},
        Case{"{TIME:BCD:}", Refused("{TIME:BCD:} at column 1: TIME format '' has nothing to "
                                    "write: it holds none of YYYY, YY, MM, DD, hh, mm, ss, W")},
        // 100 kB fields: the reason shows the field's start.
        Case{"{SUM8:" + std::string(100000, 'a') + "}",
             Refused("{SUM8:aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa... at column 1: the field is "
                     "100005 bytes long; a field holds at most 255")},
        Case{"{" + std::string(100000, 'Q') + "}",
             Refused("{QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ... at column 1: there is no field "
                     "named QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ...")}));

// The example frames of the README's "Frames and checksums" section, as printed there: each
// command line is followed by an indented line with the bytes it writes.
TEST(BraceFieldReadme, TheExampleFramesWriteTheBytesTheReadmeShows) {
  std::ifstream file(std::string(LEDTEST_SOURCE_DIR) + "/README.md");
  std::stringstream whole;
  whole << file.rdbuf();
  const std::string text = whole.str();
  const std::size_t section = text.find("## Frames and checksums");
  ASSERT_NE(section, std::string::npos);
  const std::size_t open = text.find("```\n", section);
  ASSERT_NE(open, std::string::npos);
  const std::size_t close = text.find("```", open + 4);
  std::stringstream block(text.substr(open + 4, close - open - 4));
  int frames = 0;
  std::string command;
  for (std::string line; std::getline(block, line);) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] != ' ') {
      command = line;
      continue;
    }
    TFieldTarget target;
    target.address = {1, ""};
    SendOut(target, command);
    EXPECT_EQ(target.events, Wrote(line.substr(line.find_first_not_of(' ')))) << command;
    ++frames;
  }
  EXPECT_EQ(frames, 4);
}

TEST(BraceFieldAddress, AModelAddressThatIsNoByteIsAnErrorOnlyWhereItIsUsed) {
  TFieldTarget target;
  target.address = {0, "300"};
  SendOut(target, "1,2");
  SendOut(target, "{ADDR}");
  EXPECT_EQ(target.events,
            (std::vector<std::string>{"write: 01 02", kW30,
                                      "reason: {ADDR} at column 1: the display's address '300' "
                                      "is not a number from 0 to 255",
                                      kBox}));
}

TEST(BraceFieldAddress, ParsedAsTheCommandLanguageWritesNumbers) {
  EXPECT_EQ(ParseDisplayAddress("26"), (TDisplayAddress{26, ""}));
  EXPECT_EQ(ParseDisplayAddress(" 0x1A "), (TDisplayAddress{26, ""}));
  EXPECT_EQ(ParseDisplayAddress(""), (TDisplayAddress{0, ""}));
  EXPECT_EQ(ParseDisplayAddress("255"), (TDisplayAddress{255, ""}));
  for (const char* bad : {"256", "-1", "abc", "$1A", "1.5", "0x"}) {
    EXPECT_EQ(ParseDisplayAddress(bad), (TDisplayAddress{0, bad})) << bad;
  }
}

TEST(BraceFieldClock, TheFieldReadsTheClockWhenItIsRead) {
  // Two writes: the second field sees the clock as it is after the pause.
  struct TTicking : TFieldTarget {
    TLocalTime Now() override {
      now.Second += 1;
      return now;
    }
  } target;
  SendOut(target, "{TIME:ss},SLEEP(1000),{TIME:ss}");
  EXPECT_EQ(target.events,
            (std::vector<std::string>{"write: 30 31", kW30, "sleep: 1000", "write: 30 32", kW30}));
}

TEST(BraceFieldLimits, ThousandsOfChecksumsOverALongWriteAreRefusedQuickly) {
  // Every {SUM8} covers the whole write before it: the total is capped instead of computed.
  TFieldTarget target;
  std::string command = "'" + std::string(1 << 20, 'x') + "'";
  for (int i = 0; i < 200; ++i) command += ",{SUM8}";
  SendOut(target, command);
  ASSERT_EQ(target.events.size(), 2u);
  EXPECT_NE(target.events[0].find("may cover 67108864 bytes together at most"), std::string::npos)
      << target.events[0];
}

TEST(BraceFieldLimits, ManyBracesCostTheirLengthOnce) {
  // A megabyte of "{" with one "}" at the end: every "{" is no field, each dropped in turn.
  TFieldTarget target;
  SendOut(target, std::string(1 << 20, '{') + "-}" + std::string(1 << 20, '{') + ",7");
  EXPECT_EQ(target.events, Wrote("07"));
}

}  // namespace
