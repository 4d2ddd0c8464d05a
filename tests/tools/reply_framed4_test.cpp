// The [Reply] rule of models/framed4.ini against the answers of ledsim's framed protocol: every
// command of the model, interpreted as the sender interprets it and answered by the simulated
// sign, is judged as the sign meant it (ACK, the status frame, NAK, or no answer for address 0);
// first in process, then through the pseudo-terminal of a running ledsim, its echo included, with
// the reads grouped into bursts as they arrive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/commandsender.h"
#include "app/displaymodel.h"
#include "app/readbursts.h"
#include "app/replymatch.h"
#include "app/sendrecord.h"
#include "runprogram.h"
#include "tools/ledsim/framedprotocol.h"

namespace dm = displaymodel;
namespace fs = std::filesystem;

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

// The frame of one [CustomCmd] of the model, as the sender writes it to address 1.
std::string CommandFrame(const char* command) {
  TWrites target(1);
  SendOut(target, dm::ReadCustomCommand(kModel, command));
  EXPECT_EQ(target.Writes.size(), 1u);
  return target.Writes.empty() ? std::string() : target.Writes[0];
}

class ReplyFromLedsim : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() /
            ("tools-reply-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name()))
               .string();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
    sim_.reset();
    fs::remove_all(dir_);
  }

  // A headless ledsim on framed4.ini with args; its port opened raw at 9600 bit/s.
  void Start(std::vector<std::string> args) {
    args.insert(args.begin(), {"--headless", "--name", "sign", "--model", kModel});
    sim_ = std::make_unique<testtools::TProcess>(
        std::string(LEDTEST_BIN_DIR) + "/ledsim", args,
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + dir_}, dir_, "sim");
    const std::string link = dir_ + "/ledtest/ports/sign";
    ASSERT_TRUE(testtools::WaitForPath(link, std::chrono::seconds(10)));
    fd_ = open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(fd_, &tio), 0);
    cfmakeraw(&tio);
    cfsetspeed(&tio, B9600);
    ASSERT_EQ(tcsetattr(fd_, TCSANOW, &tio), 0);
  }

  struct TJudged {
    TReplyOutcome Outcome;
    std::int64_t ElapsedMs = 0;
    std::vector<std::string> Bursts;
  };

  // Writes frame and judges what comes back by rule, as a sender waits: every read goes to the
  // matcher and the bursts at once; the wait ends at the decision or after the rule's timeout.
  TJudged Judge(const TReplyRule& rule, const std::string& frame) const {
    TJudged judged;
    TReplyMatcher matcher(rule, frame);
    TReadBursts bursts(BurstGap(9600, CharacterBits(8, false, 1)));
    EXPECT_EQ(write(fd_, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    const auto written = TBurstClock::now();
    const auto deadline = written + std::chrono::milliseconds(rule.TimeoutMs);
    while (!matcher.Outcome().Final()) {
      const auto now = TBurstClock::now();
      if (now >= deadline) {
        matcher.Expire();
        break;
      }
      pollfd pfd{fd_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
      if (poll(&pfd, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
      char buf[256];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) continue;
      const std::string_view piece(buf, static_cast<std::size_t>(n));
      const auto at = TBurstClock::now();
      if (auto ended = bursts.Add(piece, at)) judged.Bursts.push_back(ended->Bytes);
      matcher.Feed(piece);
    }
    judged.ElapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(TBurstClock::now() - written).count();
    if (auto last = bursts.Flush()) judged.Bursts.push_back(last->Bytes);
    judged.Outcome = matcher.Outcome();
    return judged;
  }

  std::string dir_;
  std::unique_ptr<testtools::TProcess> sim_;
  int fd_ = -1;
};

TEST_F(ReplyFromLedsim, AnswersJudgedAsTheyArriveThroughThePort) {
  TReplyRule rule = dm::ReadReplyRule(kModel).Rule;
  Start({});
  const struct {
    const char* Command;
    TReplyKind Kind;
    int Alternative;
  } cases[] = {
      {"Clear", TReplyKind::Ack, 0},
      {"Status query", TReplyKind::Ack, 1},
      {"Wrong CRC (refused)", TReplyKind::Nak, 0},
      {"Row 1 to every sign", TReplyKind::NoAnswer, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Command);
    // Time enough for a loaded machine where an answer comes; a short wait where none does.
    rule.TimeoutMs = c.Kind == TReplyKind::NoAnswer ? 400 : 3000;
    const TJudged judged = Judge(rule, CommandFrame(c.Command));
    EXPECT_EQ(judged.Outcome.Kind, c.Kind) << HexBytes(judged.Outcome.Answer);
    EXPECT_EQ(judged.Outcome.Alternative, c.Alternative);
    EXPECT_EQ(judged.Outcome.Rest, "");
    if (c.Kind == TReplyKind::NoAnswer) {
      EXPECT_GE(judged.ElapsedMs, 400);
      EXPECT_EQ(DescribeReply(judged.Outcome, judged.ElapsedMs, rule.TimeoutMs),
                "No answer in 400 ms");
    } else {
      // How many bursts the answer makes depends on the machine's load; together they are it.
      std::string all;
      for (const std::string& burst : judged.Bursts) all += burst;
      EXPECT_EQ(all, judged.Outcome.Answer);
    }
  }
}

// With --echo the frame comes back at once and the answer after the reply delay: the echo is set
// apart, and no burst holds bytes of both (the line is idle far longer than the gap between).
TEST_F(ReplyFromLedsim, EchoSetApartFromTheAnswer) {
  TReplyRule rule = dm::ReadReplyRule(kModel).Rule;
  rule.Echo = true;
  Start({"--echo", "--reply-delay", "200"});
  const std::string frame = CommandFrame("Clear");
  const TJudged judged = Judge(rule, frame);
  EXPECT_EQ(judged.Outcome.Kind, TReplyKind::Ack);
  EXPECT_EQ(judged.Outcome.Echo, frame);
  EXPECT_EQ(judged.Outcome.Answer, "\x06");
  EXPECT_GE(judged.ElapsedMs, 200);
  ASSERT_GE(judged.Bursts.size(), 2u);
  EXPECT_EQ(judged.Bursts.back(), "\x06");
  std::string echoed;
  for (std::size_t i = 0; i + 1 < judged.Bursts.size(); ++i) echoed += judged.Bursts[i];
  EXPECT_EQ(echoed, frame);
  const std::string status = CommandFrame("Status query");
  const TJudged answered = Judge(rule, status);
  EXPECT_EQ(answered.Outcome.Kind, TReplyKind::Ack);
  EXPECT_EQ(answered.Outcome.Alternative, 1);
  EXPECT_EQ(answered.Outcome.Echo, status);
}

}  // namespace
