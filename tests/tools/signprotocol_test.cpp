// The sign's protocol, its state and the line it is set up for, without a pseudo-terminal.
#include "tools/ledsim/signprotocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/ledsim/lineformat.h"
#include "tools/ledsim/linepacer.h"
#include "tools/ledsim/segments.h"
#include "tools/ledsim/signsession.h"

using namespace ledsim;

namespace {

const std::string kWelcome = "\xBB\xB6\xD3\xAD";  // "欢迎" in GBK
const std::string kWelcomeUtf8 = "\xE6\xAC\xA2\xE8\xBF\x8E";

// Collects each note's reason in order, so a test can compare reasons without their bytes.
std::vector<std::string> Whys(const std::vector<TSignNote>& notes) {
  std::vector<std::string> whys;
  for (const TSignNote& note : notes) whys.push_back(note.Why);
  return whys;
}

// One case of the table below; brightness is left at the state's default in most cases, which they
// expect to be 15.
struct TProtocolCase {
  const char* name;
  std::string frame;
  std::array<std::string, kMaxRows> rows;  // after the frame, from rows "a", "b", "c", "d"
  int brightness;
  std::vector<std::string> ignored;  // the bytes of each note, in order
};

// Each case starts from a fresh state with rows "a" to "d", and the note bytes must match exactly,
// so a clean frame expects an empty list. For example, in "stray bytes around a command", "xy" is
// noted before the command, and the second "\r" after the row's end is noted alone.
TEST(SignProtocol, EachFrameChangesOnlyWhatItsCommandsSay) {
  const std::string esc = "\x1b";
  const std::vector<TProtocolCase> cases = {
      {"row A", esc + "QA" + kWelcome + " \r", {kWelcome + " ", "b", "c", "d"}, 15, {}},
      {"two rows, one frame", esc + "QBx\r" + esc + "QDy\r", {"a", "x", "c", "y"}, 15, {}},
      {"empty text blanks the row", esc + "QC\r", {"a", "b", "", "d"}, 15, {}},
      {"clear", esc + "C", {"", "", "", ""}, 15, {}},
      {"brightness", esc + "B" + std::string(1, '\x03'), {"a", "b", "c", "d"}, 3, {}},
      {"brightness 255", esc + "B\xff", {"a", "b", "c", "d"}, 15, {esc + "B\xff"}},
      {"stray bytes around a command",
       "xy" + esc + "QAz\r\r",
       {"z", "b", "c", "d"},
       15,
       {"xy", "\r"}},
      {"row letter E", esc + "QEz\r", {"a", "b", "c", "d"}, 15, {esc + "QEz\r"}},
      {"no row letter", esc + "Q\r", {"a", "b", "c", "d"}, 15, {esc + "Q\r"}},
      {"ESC at the very end", esc + "QAz\r" + esc, {"z", "b", "c", "d"}, 15, {esc}},
      {"row cut off at the end", esc + "QAzz", {"a", "b", "c", "d"}, 15, {esc + "QAzz"}},
      {"brightness cut off", esc + "B", {"a", "b", "c", "d"}, 15, {esc + "B"}},
      {"ESC inside a row starts the next command",
       esc + "QAz" + esc + "QBw\r",
       {"a", "w", "c", "d"},
       15,
       {esc + "QAz"}},
      {"unknown command letter", esc + "Xq", {"a", "b", "c", "d"}, 15, {esc + "X", "q"}},
      {"ESC ESC", esc + esc + "C", {"", "", "", ""}, 15, {esc}},
      {"control bytes in a text are left out",
       esc + "QAa\tb\r",
       {"ab", "b", "c", "d"},
       15,
       {esc + "QAa\tb\r"}},
      {"invalid GBK is kept as the sign's text",
       esc + "QA\xff\x81\r",
       {"\xff\x81", "b", "c", "d"},
       15,
       {}},
  };
  // All cases run in one test, so each expectation carries the case name to tell failures apart.
  for (const TProtocolCase& c : cases) {
    TSignState state;
    state.Rows = {"a", "b", "c", "d"};
    const std::vector<TSignNote> notes = ApplyFrame(TSignLook{}, c.frame, state);
    EXPECT_EQ(state.Rows, c.rows) << c.name;
    EXPECT_EQ(state.Brightness, c.brightness) << c.name;
    std::vector<std::string> ignored;
    for (const TSignNote& note : notes) ignored.push_back(note.Bytes);
    EXPECT_EQ(ignored, c.ignored) << c.name;
  }
}

TEST(SignProtocol, ALookLimitsRowsAndWidthWithoutSplittingACharacter) {
  TSignLook look;
  look.Rows = 2;
  look.Width = 5;
  TSignState state;
  // With two rows of width 5, kWelcome twice is 8 bytes in row A, and only whole two-byte
  // characters fit. Row C gives its own note because the look has no such row.
  const auto notes = ApplyFrame(look, "\x1bQA" + kWelcome + kWelcome + "\r\x1bQCx\r", state);
  EXPECT_EQ(state.Rows[0], kWelcome);  // 4 bytes: the third character would need bytes 5 and 6
  EXPECT_EQ(state.Rows[2], "");
  EXPECT_EQ(Whys(notes),
            (std::vector<std::string>{"row A: 4 byte(s) beyond the width of 5 not shown",
                                      "row C: the sign has rows A-B"}));
  // CutGbk keeps whole characters only: with a limit of 3, the character after "ab" would need
  // bytes 3 and 4, so only "ab" is kept.
  EXPECT_EQ(CutGbk("ab" + kWelcome, 3), "ab");
  EXPECT_EQ(CutGbk("\x81 x", 2), "\x81 ");  // a lead byte before a blank is a character alone

  // Without a look the sign grows with what arrives, up to four rows of kMaxRowBytes.
  TSignSession follow(TSessionOptions{});
  TFrame frame;
  // A row B of 1000 bytes makes the session show two rows and cap the width at kMaxRowBytes. The
  // stored row is cut to that length too.
  frame.Bytes = "\x1bQB" + std::string(1000, 'x') + "\r";
  follow.Take(frame);
  EXPECT_EQ(follow.ShownRows(), 2);
  EXPECT_EQ(follow.ShownWidth(), kMaxRowBytes);
  EXPECT_EQ(follow.State().Rows[1].size(), static_cast<std::size_t>(kMaxRowBytes));
}

TEST(SignProtocol, NotesShowTheBytesAndWhy) {
  // A short note lists each byte in lowercase hex after "ignored", then the reason.
  EXPECT_EQ(FormatNote({"\x1b"
                        "B\xff",
                        "brightness 255: levels are 0-15"}),
            "ignored 1b 42 ff: brightness 255: levels are 0-15");
  const std::string many(40, 'x');
  // For 40 bytes the note gives a count instead of listing each byte; only its first 21 characters
  // are checked.
  EXPECT_EQ(FormatNote({many, "not a command"}).substr(0, 21), "ignored 40 bytes (78 ");
  // A row that was set, but not all of whose bytes show, was not ignored.
  TSignLook narrow;
  narrow.Width = 2;
  TSignState state;
  // Row A is set, so both notes say "shown in part" and list the whole command. After the control
  // byte is dropped, "abc" is 3 bytes, and a width of 2 leaves 1 byte beyond it.
  const auto cut = ApplyFrame(narrow,
                              "\x1bQAab\x01"
                              "c\r",
                              state);
  EXPECT_EQ(state.Rows[0], "ab");
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(FormatNote(cut[0]),
            "shown in part 1b 51 41 61 62 01 63 0d: row A: 1 control byte(s) in the text not shown");
  EXPECT_EQ(FormatNote(cut[1]),
            "shown in part 1b 51 41 61 62 01 63 0d: row A: 1 byte(s) beyond the width of 2 not "
            "shown");
  // A frame of random bytes gives a bounded number of log lines.
  std::string noise;
  // A hundred unknown commands give more notes than Take lists. It keeps kMaxNotes lines and adds
  // one summary line with the count of the rest.
  for (int i = 0; i < 100; ++i) noise += "\x1bZ";
  TSignSession session(TSessionOptions{});
  TFrame frame;
  frame.Bytes = noise;
  const auto lines = session.Take(frame);
  ASSERT_EQ(lines.size(), TSignSession::kMaxNotes + 1);
  EXPECT_EQ(lines.back(), "... and 84 more ignored pieces in this frame");
}

TEST(SignSession, RowLinesShowWhatTheSignShows) {
  TSessionOptions dots;
  dots.Look.Rows = 2;
  dots.Look.Width = 16;
  TSignSession sign(dots);
  TFrame frame;
  // RowLines gives the row's text in UTF-8 after its label and a space, keeps the two leading
  // blanks and drops the trailing ones. An empty row B is just its label.
  frame.Bytes = "\x1bQA  " + kWelcome + "        \r";
  sign.Take(frame);
  EXPECT_EQ(sign.RowLines(), (std::vector<std::string>{"row A:   " + kWelcomeUtf8, "row B:"}));

  TSessionOptions tube;
  tube.Look.Face = TFace::SevenSegment;
  tube.Look.Rows = 1;
  tube.Look.Width = 8;
  TSignSession seg(tube);
  frame.Bytes = "\x1bQA12.3-AB9\r";
  seg.Take(frame);
  // The point joins the 2 before it, the letters A and B have no digit shape and show as blanks,
  // and 9 takes the last position used.
  EXPECT_EQ(seg.RowLines(), (std::vector<std::string>{"row A: 12.3-  9"}));
}

TEST(SevenSegment, DigitsBlanksMinusAndPoints) {
  EXPECT_EQ(SevenSegmentText("12345678", 8), "12345678");
  // Each point joins the digit before it; a point with no free digit before it takes a blank digit
  // of its own. The text is then padded to the width with blanks.
  EXPECT_EQ(SevenSegmentText("1.2..3", 8), "1.2. .3    ");
  EXPECT_EQ(SevenSegmentText(".5", 3), " .5 ");
  EXPECT_EQ(SevenSegmentText("x" + kWelcome + "9", 8), "     9  ");  // one digit per byte
  // Text longer than the width is cut at width digits.
  EXPECT_EQ(SevenSegmentText("123456789", 4), "1234");
  const auto digits = SevenSegmentDigits("8.-", 3);
  ASSERT_EQ(digits.size(), 3u);
  // The digit 8 sets all seven low bits, the minus sign one bit, and the padding digit none.
  EXPECT_EQ(digits[0].Segments, 0x7F);
  EXPECT_TRUE(digits[0].Point);
  EXPECT_EQ(digits[1].Segments, 0x40);
  EXPECT_EQ(digits[2].Segments, 0);
}

TEST(LineSettings, FormatsAndCharacterTimes) {
  TLineSettings line;
  line.Baud = 9600;
  EXPECT_EQ(FormatLineSettings(line), "9600 8N1");
  EXPECT_EQ(CharacterTimeNs(line), 1041666);  // ten bits
  EXPECT_TRUE(ParseLineFormat("7e2", line));
  EXPECT_EQ(FormatCharacter(line), "7E2");
  // 7E2 is one start bit, seven data bits, a parity bit and two stop bits, so 11 bits a character.
  EXPECT_EQ(CharacterTimeNs(line), 11 * 1000000000LL / 9600);
  // Each bad string is refused: a data size out of range, an unknown parity, three stop bits, a
  // missing or extra part, or an empty string.
  for (const char* bad : {"9N1", "8X1", "8N3", "8N", "8N11", ""}) {
    EXPECT_FALSE(ParseLineFormat(bad, line)) << bad;
  }
  EXPECT_EQ(FormatCharacter(line), "7E2");  // unchanged by the refusals
}

TEST(LineSettings, AReceiverAtAnotherSpeedReadsGarbage) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  TLineSettings sign;
  sign.Baud = 9600;
  // At the same settings all 256 byte values are read back unchanged.
  EXPECT_EQ(ReceiveAtOtherSettings(all, sign, sign), all);
  TLineSettings fast = sign;
  fast.Baud = 19200;
  TLineSettings slow = sign;
  slow.Baud = 4800;
  const std::string text = "\x1bQA" + kWelcome + "\r";
  for (const TLineSettings& sender : {fast, slow}) {
    const std::string read = ReceiveAtOtherSettings(text, sender, sign);
    EXPECT_NE(read, text) << sender.Baud;
    EXPECT_EQ(read.find("QA"), std::string::npos) << sender.Baud;
  }
  // Twice as slow: every sender bit lasts two of the sign's, so more characters are read.
  EXPECT_GT(ReceiveAtOtherSettings(text, slow, sign).size(), text.size());

  TSessionOptions options;
  options.Line = sign;
  TSignSession session(options);
  TFrame frame;
  frame.Bytes = text;
  frame.Sender = fast;
  // The frame's Sender differs from the session's line, so Take gives one note and applies the
  // garbled bytes; row A then lacks kWelcome.
  const auto notes = session.Take(frame);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "sender 19200 8N1, sign 9600 8N1: the sign cannot read the bytes");
  EXPECT_EQ(session.State().Rows[0].find(kWelcome), std::string::npos);
  frame.Sender = sign;  // the sender set right: the text
  EXPECT_TRUE(session.Take(frame).empty());
  EXPECT_EQ(session.State().Rows[0], kWelcome);
}

TEST(LinePacer, BytesFollowEachOtherAtTheLinesPace) {
  constexpr std::int64_t kChar = 1000000;  // 1 ms a character
  // One character time a byte. Due counts the bytes whose end time has passed, capped by the
  // pending count: at 105 ms plus 1 ns five are done, and with 3 pending the result is 3. Each
  // TakeOne returns the next byte's end time and moves on by one character time.
  TLinePacer pacer(kChar);
  pacer.Start(100 * kChar);
  EXPECT_EQ(pacer.Due(100 * kChar, 10), 0u);  // the first byte takes its time too
  EXPECT_EQ(pacer.Due(101 * kChar, 10), 1u);
  EXPECT_EQ(pacer.Due(105 * kChar + 1, 10), 5u);
  EXPECT_EQ(pacer.Due(105 * kChar + 1, 3), 3u);
  EXPECT_EQ(pacer.TakeOne(), 101 * kChar);
  EXPECT_EQ(pacer.TakeOne(), 102 * kChar);
  pacer.Start(102 * kChar);  // still busy: the line goes on where it is
  EXPECT_EQ(pacer.TakeOne(), 103 * kChar);
  EXPECT_EQ(pacer.NextNs(), 105 * kChar);  // a batch of two milliseconds
  pacer.Start(500 * kChar);                // idle since: a new burst starts now
  EXPECT_EQ(pacer.TakeOne(), 501 * kChar);
}

}  // namespace
