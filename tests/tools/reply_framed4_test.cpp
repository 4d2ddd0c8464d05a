// The [Reply] rule of models/framed4.ini against the answers of ledsim's framed protocol: every
// command of the model, interpreted as the sender interprets it and answered by the simulated
// sign, is judged as the sign meant it (ACK, the status frame, NAK, or no answer for address 0).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/commandsender.h"
#include "app/displaymodel.h"
#include "app/replymatch.h"
#include "app/sendrecord.h"
#include "tools/ledsim/framedprotocol.h"

namespace dm = displaymodel;

namespace {

const std::string kModel = std::string(LEDTEST_SOURCE_DIR) + "/models/framed4.ini";

// Records the writes of one command; rows as the model's defaults would be typed.
class TWrites : public TSendTarget {
 public:
  explicit TWrites(int address) : address_(address) {}
  std::vector<std::string> Writes;
  AnsiString RowText(int row) override { return row == 1 ? "Hello" : "Row"; }
  void SetRowText(int, const AnsiString&) override {}
  int RowWidth() override { return 16; }
  void WriteBytes(const AnsiString& bytes) override { Writes.push_back(bytes); }
  void Pause(int) override {}
  void ShowMessage(const AnsiString& title, const AnsiString& text) override {
    ADD_FAILURE() << title << ": " << text;
  }
  TDisplayAddress Address() override { return {address_, ""}; }
  TLocalTime Now() override { return {2026, 12, 13, 8, 30, 0, 0}; }

 private:
  int address_;
};

TEST(ReplyFramed4, TheModelsRuleJudgesTheSimulatedSignsAnswers) {
  const dm::TReplyRuleRead read = dm::ReadReplyRule(kModel);
  ASSERT_TRUE(read.Present);
  ASSERT_EQ(read.Error, "");
  struct Case {
    const char* Command;
    int Address;  // of the sender; the sign's own is 1, or 7 with the same rule
    TReplyKind Kind;
    int Alternative;
  };
  const std::vector<Case> cases = {
      {"Clear", 1, TReplyKind::Ack, 0},
      {"Row 1 only", 1, TReplyKind::Ack, 0},
      {"Brightness 3", 1, TReplyKind::Ack, 0},
      {"Set clock", 1, TReplyKind::Ack, 0},
      {"Status query", 1, TReplyKind::Ack, 1},
      {"Status query", 7, TReplyKind::Ack, 1},
      {"Wrong CRC (refused)", 1, TReplyKind::Nak, 0},
      {"Row 1 to every sign", 1, TReplyKind::NoAnswer, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Command) + " to address " + std::to_string(c.Address));
    TWrites target(c.Address);
    SendOut(target, dm::ReadCustomCommand(kModel, c.Command));
    ASSERT_EQ(target.Writes.size(), 1u);
    ledsim::TSignLook look;
    look.Protocol = ledsim::TProtocol::Framed;
    look.Address = c.Address;
    ledsim::TSignState state;
    std::vector<ledsim::TFramedAnswer> answers;
    ledsim::ApplyFramedFrame(look, target.Writes[0], state, &answers);
    std::string answer;
    for (const ledsim::TFramedAnswer& a : answers) answer += a.Bytes;

    TReplyMatcher matcher(read.Rule, target.Writes[0]);
    // The answer arrives one byte at a time; the rule decides at its last byte and not before.
    for (std::size_t i = 0; i < answer.size(); ++i) {
      const TReplyOutcome& out = matcher.Feed(answer.substr(i, 1));
      EXPECT_EQ(out.Final(), i + 1 == answer.size()) << "after byte " << i;
    }
    const TReplyOutcome& out = matcher.Expire();
    EXPECT_EQ(out.Kind, c.Kind) << HexBytes(answer);
    EXPECT_EQ(out.Alternative, c.Alternative);
    EXPECT_EQ(out.Answer, answer);
  }
  // The sign's echo (ledsim --echo) comes back first and is set apart when the rule says so.
  TReplyRule echoing = read.Rule;
  echoing.Echo = true;
  TWrites target(1);
  SendOut(target, dm::ReadCustomCommand(kModel, "Clear"));
  ASSERT_EQ(target.Writes.size(), 1u);
  TReplyMatcher matcher(echoing, target.Writes[0]);
  const TReplyOutcome& out = matcher.Feed(target.Writes[0] + "\x06");
  EXPECT_EQ(out.Kind, TReplyKind::Ack);
  EXPECT_EQ(out.Echo, target.Writes[0]);
}

}  // namespace
