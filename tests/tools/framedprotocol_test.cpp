// The framed sign protocol (STX, address, length, command, data, CRC-16/MODBUS, ETX): what each
// frame does to the sign, why a frame is refused, and frames as they arrive through the splitter.
#include "tools/ledsim/framedprotocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/ledsim/framesplitter.h"
#include "tools/ledsim/signsession.h"

using namespace ledsim;

namespace {

constexpr std::int64_t kMs = 1000000;
const std::string kWelcome = "\xBB\xB6\xD3\xAD";  // "欢迎" in GBK

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int v : values) bytes += static_cast<char>(v);
  return bytes;
}

// A frame as a sender builds it; lengthOverride stands in the length field when not negative.
std::string Frame(int address, const std::string& body, int lengthOverride = -1) {
  const int length = lengthOverride >= 0 ? lengthOverride : static_cast<int>(body.size());
  const std::string inner = Bytes({address, length & 0xFF, length >> 8}) + body;
  const std::uint16_t crc = Crc16Modbus(inner);
  return "\x02" + inner + Bytes({crc & 0xFF, crc >> 8, 0x03});
}

TEST(FramedProtocol, Crc16ModbusGivesTheCatalogueValues) {
  EXPECT_EQ(Crc16Modbus("123456789"), 0x4B37);
  EXPECT_EQ(Crc16Modbus(Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A})), 0xCDC5);
  EXPECT_EQ(Crc16Modbus(""), 0xFFFF);
  // Frames written out byte by byte, as a sender puts them on the line.
  EXPECT_EQ(Frame(1, "QAhello"),
            Bytes({0x02, 0x01, 0x07, 0x00, 'Q', 'A', 'h', 'e', 'l', 'l', 'o', 0x9A, 0x12, 0x03}));
  EXPECT_EQ(Frame(1, "QAPW0"),
            Bytes({0x02, 0x01, 0x05, 0x00, 'Q', 'A', 'P', 'W', '0', 0x03, 0x02, 0x03}));
}

struct TFramedCase {
  const char* name;
  std::string bytes;
  std::array<std::string, kMaxRows> rows;  // after the bytes, from rows "a", "b", "c", "d"
  int brightness;
  std::string clock;              // FormatClock after the bytes
  std::vector<std::string> whys;  // the notes' reasons, in order
};

TEST(FramedProtocol, EachFrameThatPassesItsChecksDoesWhatItsCommandSays) {
  const std::string abcd[] = {"a", "b", "c", "d"};
  std::string changed = Frame(1, "QAhello");
  changed[7] ^= 0x01;  // "hello" becomes "hdllo" on the line; the CRC stays the sender's
  std::string cut = Frame(1, "QAhello");
  cut.resize(9);
  const std::vector<TFramedCase> cases = {
      {"row A in GBK", Frame(1, "QA" + kWelcome), {kWelcome, "b", "c", "d"}, 15, "not set", {}},
      {"clear", Frame(1, "C"), {"", "", "", ""}, 15, "not set", {}},
      {"brightness 3 (0x03 in the data)",
       Frame(1, "B\x03"),
       {"a", "b", "c", "d"},
       3,
       "not set",
       {}},
      {"clock",
       Frame(1, "T" + Bytes({0x26, 0x12, 0x13, 0x08, 0x30, 0x00, 0x00})),
       {"a", "b", "c", "d"},
       15,
       "2026-12-13 08:30:00 Sun",
       {}},
      {"address 0 reaches every sign", Frame(0, "QDx"), {"a", "b", "c", "x"}, 15, "not set", {}},
      {"0x03 and 0x02 in the CRC", Frame(1, "QAPW0"), {"PW0", "b", "c", "d"}, 15, "not set", {}},
      {"two frames in one piece",
       Frame(1, "QBx") + Frame(1, "QCy"),
       {"a", "x", "y", "d"},
       15,
       "not set",
       {}},
      {"another sign's address",
       Frame(5, "C"),
       {"a", "b", "c", "d"},
       15,
       "not set",
       {"address 5, sign is 1"}},
      {"one changed byte",
       changed,
       {"a", "b", "c", "d"},
       15,
       "not set",
       {"CRC 0x129A, expected 0xEE9B"}},
      {"length longer than the frame",
       Frame(1, "QAhello", 9),
       {"a", "b", "c", "d"},
       15,
       "not set",
       {"length 9, frame has 7"}},
      {"length shorter than the frame, then a good frame",
       Frame(1, "QAhello", 3) + Frame(1, "QBz"),
       {"a", "z", "c", "d"},
       15,
       "not set",
       {"length 3, frame has 7"}},
      {"cut off",
       cut,
       {"a", "b", "c", "d"},
       15,
       "not set",
       {"length 7, frame cut off after 9 bytes without its ETX"}},
      {"cut off in its header",
       "\x02\x01\x07",
       {"a", "b", "c", "d"},
       15,
       "not set",
       {"frame cut off before its length"}},
      {"bytes outside frames",
       "xy" + Frame(1, "QAz") + "\r",
       {"z", "b", "c", "d"},
       15,
       "not set",
       {"not in a frame (a frame begins with STX 02)",
        "not in a frame (a frame begins with STX 02)"}},
      {"no command",
       Frame(1, ""),
       {"a", "b", "c", "d"},
       15,
       "not set",
       {"frame without a command byte"}},
      {"unknown command",
       Frame(1, "X"),
       {"a", "b", "c", "d"},
       15,
       "not set",
       {"command 'X' (0x58) is not Q, C, B, T or S"}},
      {"row letter E",
       Frame(1, "QEz"),
       {"a", "b", "c", "d"},
       15,
       "not set",
       {"row letter E is not one of A-D"}},
      {"row without a letter",
       Frame(1, "Q"),
       {"a", "b", "c", "d"},
       15,
       "not set",
       {"row command without a row letter"}},
      {"control bytes in a row text",
       Frame(1,
             "QAa\x03"
             "b"),
       {"ab", "b", "c", "d"},
       15,
       "not set",
       {"row A: 1 control byte(s) in the text not shown"}},
      {"brightness 16",
       Frame(1, "B\x10"),
       {"a", "b", "c", "d"},
       15,
       "not set",
       {"brightness 16: levels are 0-15"}},
      {"clear with data",
       Frame(1, "Cx"),
       {"a", "b", "c", "d"},
       15,
       "not set",
       {"command C takes 0 data byte(s), frame has 1"}},
      {"clock of six bytes",
       Frame(1, "T" + Bytes({0x26, 0x12, 0x13, 0x08, 0x30, 0x00})),
       {"a", "b", "c", "d"},
       15,
       "not set",
       {"command T takes 7 data byte(s), frame has 6"}},
      {"clock byte not BCD",
       Frame(1, "T" + Bytes({0x1A, 0x12, 0x13, 0x08, 0x30, 0x00, 0x00})),
       {"a", "b", "c", "d"},
       15,
       "not set",
       {"clock byte 1 (0x1A) is not BCD"}},
      {"clock month 13",
       Frame(1, "T" + Bytes({0x26, 0x13, 0x01, 0x08, 0x30, 0x00, 0x00})),
       {"a", "b", "c", "d"},
       15,
       "not set",
       {"clock 26-13-01 08:30:00 W0: the month is wrong"}},
      {"clock 29 February of a common year",
       Frame(1, "T" + Bytes({0x26, 0x02, 0x29, 0x08, 0x30, 0x00, 0x00})),
       {"a", "b", "c", "d"},
       15,
       "not set",
       {"clock 26-02-29 08:30:00 W0: the day is wrong"}},
      {"clock 29 February of a leap year",
       Frame(1, "T" + Bytes({0x28, 0x02, 0x29, 0x23, 0x59, 0x59, 0x02})),
       {"a", "b", "c", "d"},
       15,
       "2028-02-29 23:59:59 Tue",
       {}},
      {"clock weekday 7",
       Frame(1, "T" + Bytes({0x26, 0x12, 0x13, 0x08, 0x30, 0x00, 0x07})),
       {"a", "b", "c", "d"},
       15,
       "not set",
       {"clock 26-12-13 08:30:00 W7: the weekday (0 = Sunday .. 6) is wrong"}},
  };
  for (const TFramedCase& c : cases) {
    TSignState state;
    state.Rows = {abcd[0], abcd[1], abcd[2], abcd[3]};
    const std::vector<TSignNote> notes = ApplyFramedFrame(TSignLook{}, c.bytes, state);
    EXPECT_EQ(state.Rows, c.rows) << c.name;
    EXPECT_EQ(state.Brightness, c.brightness) << c.name;
    EXPECT_EQ(FormatClock(state.Clock), c.clock) << c.name;
    std::vector<std::string> whys;
    whys.reserve(notes.size());
    for (const TSignNote& note : notes) whys.push_back(note.Why);
    EXPECT_EQ(whys, c.whys) << c.name;
  }
}

TEST(FramedProtocol, ARefusedFrameIsLoggedWithItsBytesAndTheSignsOwnAddressCounts) {
  TSignLook look;
  look.Address = 7;
  TSignState state;
  const std::string toOne = Frame(1, "C");
  const auto notes = ApplyFramedFrame(look, toOne, state);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(FormatNote(notes[0]),
            "ignored 02 01 01 00 43 " + HexBytes(toOne.substr(5, 2)) + " 03: address 1, sign is 7");
  EXPECT_TRUE(ApplyFramedFrame(look, Frame(7, "QAz"), state).empty());
  EXPECT_EQ(state.Rows[0], "z");
  // The look's rows and width hold as in the ESC protocol.
  look.Rows = 2;
  look.Width = 3;
  const auto limited = ApplyFramedFrame(look, Frame(7, "QAwxyz") + Frame(7, "QCz"), state);
  EXPECT_EQ(state.Rows[0], "wxy");
  ASSERT_EQ(limited.size(), 2u);
  EXPECT_EQ(limited[0].Why, "row A: 1 byte(s) beyond the width of 3 not shown");
  EXPECT_EQ(limited[1].Why, "row C: the sign has rows A-B");
}

// Which protocol reads a frame: the sign's, or (left to choose) the frame's first byte.
TEST(FramedProtocol, TheSessionChoosesTheProtocolByTheFirstByteOrTheSignsSetting) {
  struct TCase {
    TProtocol protocol;
    std::string bytes;
    std::string rowA;
    std::size_t notes;
  };
  const std::string framed = Frame(1, "QAf");
  const std::string esc = "\x1bQAe\r";
  const std::vector<TCase> cases = {
      {TProtocol::Auto, framed, "f", 0},   {TProtocol::Auto, esc, "e", 0},
      {TProtocol::Framed, framed, "f", 0}, {TProtocol::Framed, esc, "", 1},
      {TProtocol::Esc, esc, "e", 0},       {TProtocol::Esc, framed, "", 1},
  };
  for (const TCase& c : cases) {
    TSessionOptions options;
    options.Look.Protocol = c.protocol;
    TSignSession sign(options);
    TFrame frame;
    frame.Bytes = c.bytes;
    EXPECT_EQ(sign.Take(frame).size(), c.notes) << HexBytes(c.bytes);
    EXPECT_EQ(sign.State().Rows[0], c.rowA) << HexBytes(c.bytes);
  }
}

// Frames as the line brings them: a write may come in several reads (split anywhere, also right
// after a 0x03 of the CRC), each write its own piece after the sender's pause; a frame that stops
// for longer than the idle gap is refused, and its rest is no command either.
TEST(FramedProtocol, FramesSplitAcrossReadsAreJoinedAndAFrameBrokenByAGapIsRefused) {
  TFrameSplitter splitter(10 * kMs);
  TSignSession sign(TSessionOptions{});
  std::vector<std::vector<std::string>> notes;
  auto take = [&](const std::optional<TFrame>& frame) {
    if (frame) notes.push_back(sign.Take(*frame));
  };
  auto add = [&](std::int64_t nowNs, const std::string& bytes) {
    for (const TFrame& frame : splitter.Add(nowNs, bytes)) notes.push_back(sign.Take(frame));
  };
  const std::string tricky = Frame(1, "QAPW0");  // ... 03 02 03
  add(0, tricky.substr(0, 3));
  add(1 * kMs, tricky.substr(3, 7));  // ends with the CRC's 0x03
  add(2 * kMs, tricky.substr(10));
  const std::string rowB = Frame(1, "QBx");
  add(32 * kMs, rowB);  // the next write, after the sender's 30 ms
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_TRUE(notes[0].empty());
  EXPECT_EQ(sign.State().Rows[0], "PW0");
  take(splitter.Poll(42 * kMs));
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(sign.State().Rows[1], "x");

  const std::string rowC = Frame(1, "QCy");
  add(100 * kMs, rowC.substr(0, 6));
  add(150 * kMs, rowC.substr(6));
  take(splitter.Flush());
  ASSERT_EQ(notes.size(), 4u);
  EXPECT_EQ(notes[2], std::vector<std::string>{"ignored 02 01 03 00 51 43: length 3, frame cut off "
                                               "after 6 bytes without its ETX"});
  // The rest begins with no STX: the ESC protocol reads it, and finds no command in it.
  EXPECT_EQ(notes[3],
            std::vector<std::string>{"ignored " + HexBytes(rowC.substr(6)) + ": not a command"});
  EXPECT_EQ(sign.State().Rows[2], "");
}

}  // namespace
