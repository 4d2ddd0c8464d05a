// ledsend awaiting the display's answers: the real ledsend against a real ledsim on framed4.ini,
// through the pseudo-terminal ledsim publishes. The rule of the model and of the command line,
// the exit statuses 4 and 5 with their messages, the verbose read lines, the address sweep, and
// the usage errors of the answer options.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runprogram.h"

namespace fs = std::filesystem;
using testtools::TProcess;
using testtools::TResult;

namespace {

const std::string kLedsend = std::string(LEDTEST_BIN_DIR) + "/ledsend";
const std::string kLedsim = std::string(LEDTEST_BIN_DIR) + "/ledsim";
const std::string kFramed4 = std::string(LEDTEST_SOURCE_DIR) + "/models/framed4.ini";
// A model without [Reply]: nothing is awaited unless the command line gives a pattern.
const std::string kPanel = std::string(LEDTEST_FIXTURE_DIR) + "/panel.ini";

// The frame of "Status query" (framed4.ini) to address 1, as ledsend writes it.
const std::string kStatusTo1 = "02 01 01 00 53 10 25 03";
// The sign's status frame: address 1, brightness 15, 4 rows.
const std::string kStatusFrom1 = "02 01 03 00 53 0f 04 b1 e8 03";
// framed4.ini's "Clear", to {ADDR}.
const std::string kClear =
    "2,{BEGIN:c},{ADDR},{LEN16:LE:d},{BEGIN:d},'C',{END:d},{END:c},{CRC16/MODBUS:LE:c},3";

class LedsendAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() /
            ("tools-ledsend-answers-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name()))
               .string();
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "/tty");  // an empty tty class: no real port is ever used
    env_ = {"XDG_RUNTIME_DIR=" + dir_,
            "XDG_DATA_HOME=" + dir_ + "/data",
            "LEDTEST_SYS_CLASS_TTY=" + dir_ + "/tty",
            "LANG=C",
            "LC_ALL=",
            "LC_CTYPE=",
            "LC_MESSAGES="};
  }
  void TearDown() override {
    sim_.reset();
    fs::remove_all(dir_);
  }

  // A headless ledsim on framed4.ini with args, published as "sign".
  void StartSign(std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"--headless", "--name", "sign", "--model", kFramed4});
    sim_ = std::make_unique<TProcess>(kLedsim, args, env_, dir_, "ledsim");
    link_ = dir_ + "/ledtest/ports/sign";
    ASSERT_TRUE(testtools::WaitForPath(link_, std::chrono::seconds(10)));
  }
  // The frames the sign received (the hex of each), once it has ended.
  std::vector<std::string> StopSign() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the idle gap ends a frame
    sim_->Signal(SIGTERM);
    const TResult r = sim_->Wait();
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> frames;
    std::stringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
      const auto at = line.find(" hex=");
      if (line.rfind('#', 0) != 0 || at == std::string::npos) continue;
      frames.push_back(line.substr(at + 5, line.find(" text=") - at - 5));
    }
    return frames;
  }

  // ledsend on framed4.ini and the sign's port, with args after them.
  TResult Send(const std::vector<std::string>& args, const std::string& model = kFramed4) {
    std::vector<std::string> all = {"-m", model, "-p", link_};
    all.insert(all.end(), args.begin(), args.end());
    TProcess process(kLedsend, all, env_, dir_, "ledsend");
    return process.Wait();
  }

  std::string dir_;
  std::vector<std::string> env_;
  std::unique_ptr<TProcess> sim_;
  std::string link_;
};

struct AnswerCase {
  std::vector<std::string> sign;  // ledsim's options
  std::vector<std::string> send;  // ledsend's options
  int status;
  std::string err;  // a regular expression for the whole standard error
  int frames;       // how many frames reached the sign
};

// Each answer kind with its status and its message; a refused or unanswered write ends the
// command there, so the rest of "Send Content"'s four frames is never sent.
TEST_F(LedsendAnswers, EachAnswerGivesItsStatusAndNamesTheWrite) {
  const std::string ms = "[0-9]+ ms";
  const std::vector<AnswerCase> cases = {
      {{}, {}, 0, "", 4},
      {{"--reply", "nak"},
       {},
       4,
       "ledsend: write 1 of 'Send Content': Answer: NAK in " + ms + "\n",
       1},
      {{"--reply", "garbage"},
       {"-c", "Clear"},
       4,
       "ledsend: write 1 of custom command 'Clear': Unexpected answer: [0-9a-f]{2} [0-9a-f]{2} "
       "[0-9a-f]{2}\n",
       1},
      {{"--reply", "never"},
       {"--timeout", "200", "-c", "Status query"},
       5,
       "ledsend: write 1 of custom command 'Status query': No answer in 200 ms\n",
       1},
      // A frame the sign refuses, given as the command; the model's Nak=21 tells it.
      {{},
       {"2,1,11,0,'QAwrong CRC',0,0,3"},
       4,
       "ledsend: write 1 of the command: Answer: NAK in " + ms + "\n",
       1},
      // The echo comes back first: without --echo it is an answer that fits no pattern.
      {{"--echo"}, {"--echo"}, 0, "", 4},
      {{"--echo"},
       {"-c", "Status query"},
       4,
       "ledsend: write 1 of custom command 'Status query': Unexpected answer: " + kStatusTo1 + "\n",
       1},
      // --expect replaces the model's Ack; its Nak stays.
      {{}, {"--expect", "7"}, 4, ".*Unexpected answer: 06\n", 1},
      {{}, {"--expect", "2,?,3,0,'S',?,?,?,?,3", "-c", "Status query"}, 0, "", 1},
      {{}, {"--expect", "2,?,3,0,'S',?,?,?,?,3|6", "-c", "Clear"}, 0, "", 1},
      {{"--reply", "nak"}, {"--expect", "?"}, 4, ".*NAK in " + ms + "\n", 1},
      // --no-expect: nothing is awaited, every frame goes out.
      {{"--reply", "never"}, {"--no-expect"}, 0, "", 4},
      // The later steps of a demonstration follow a refused one; each is named.
      {{"--reply", "nak"},
       {"--demo", "1"},
       4,
       "ledsend: write 1 of demo step 'Welcome': Answer: NAK in " + ms +
           "\nledsend: write 1 of demo step 'Rows': Answer: NAK in " + ms +
           "\nledsend: write 1 of demo step 'Clock': Answer: NAK in " + ms +
           "\nledsend: write 1 of demo step 'Brightness': Answer: NAK in " + ms + "\n",
       4},
  };
  for (const AnswerCase& c : cases) {
    std::string shown = "sign:";
    for (const auto& a : c.sign) shown += " " + a;
    shown += "; ledsend:";
    for (const auto& a : c.send) shown += " " + a;
    SCOPED_TRACE(shown);
    StartSign(c.sign);
    const TResult r = Send(c.send);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(StopSign().size(), static_cast<std::size_t>(c.frames));
  }
}

// A run with both kinds of failure ends with 4, whichever came first: a demonstration whose first
// step goes to address 0 (no answer) and whose second the sign refuses.
TEST_F(LedsendAnswers, ARefusalWinsOverASilence) {
  std::string model;
  {
    std::ifstream in(kFramed4, std::ios::binary);
    model.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::size_t demo = model.find("\n[AutoDemo]") + 1;  // the comments name them too
  const std::size_t reply = model.find("\n[Reply]") + 1;
  ASSERT_GT(demo, 0u);
  ASSERT_GT(reply, demo);
  model.replace(demo, reply - demo,
                "[AutoDemo]\nEveryone=2,{BEGIN:c},0,{LEN16:LE:d},{BEGIN:d},'C',{END:d},{END:c},"
                "{CRC16/MODBUS:LE:c},3\nRefused=2,{ADDR},1,0,'C',0,0,3\n\n");
  const std::string path = dir_ + "/twosteps.ini";
  std::ofstream(path, std::ios::binary) << model;
  StartSign();
  const TResult r = Send({"--demo", "1", "--timeout", "100"}, path);
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_TRUE(std::regex_match(
      r.err, std::regex("ledsend: write 1 of demo step 'Everyone': No answer in 100 ms\n"
                        "ledsend: write 1 of demo step 'Refused': Answer: NAK in [0-9]+ ms\n")))
      << r.err;
  EXPECT_EQ(StopSign().size(), 2u);
}

// A wait for an answer that never comes lasts the timeout, not more.
TEST_F(LedsendAnswers, NoAnswerEndsAfterTheTimeout) {
  StartSign({"--reply", "never"});
  const auto start = std::chrono::steady_clock::now();
  const TResult r = Send({"--timeout", "700", "-c", "Clear"});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_GE(took, std::chrono::milliseconds(700));
  EXPECT_LT(took, std::chrono::seconds(5));
}

// -v prints the reads among the writes and pauses, in the order they happened: the answer's
// burst, the echo set apart, and the answer's line, before the next pause.
TEST_F(LedsendAnswers, VerboseShowsTheReadsAmongTheWrites) {
  StartSign();
  TResult r = Send({"-v", "-c", "Status query"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(
      r.err, std::regex("write: " + kStatusTo1 + "\nsleep: 30\nread: " + kStatusFrom1 +
                        "\nanswer: Answer: ACK in [0-9]+ ms\n")))
      << r.err;
  StopSign();

  StartSign({"--echo"});
  r = Send({"-v", "--echo", "-c", "Status query"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The echo comes at once and the answer after the sign's idle gap: two bursts, unless a busy
  // machine read them late enough to find both waiting.
  EXPECT_TRUE(std::regex_match(
      r.err,
      std::regex("write: " + kStatusTo1 + "\nsleep: 30\nread: " + kStatusTo1 + "(\nread:)? " +
                 kStatusFrom1 + "\necho: " + kStatusTo1 + "\nanswer: Answer: ACK in [0-9]+ ms\n")))
      << r.err;
  StopSign();

  // Send Content: four frames, each answered before the next is written.
  StartSign();
  r = Send({"-v"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string frame = "write: 02 01 12 00 51 4[1-4]( [0-9a-f]{2}){19}\n";
  const std::string answered = "sleep: 30\nread: 06\nanswer: Answer: ACK in [0-9]+ ms\n";
  const std::string each = frame + answered + "sleep: 0\n";
  EXPECT_TRUE(std::regex_match(r.err, std::regex(each + each + each + frame + answered))) << r.err;
  StopSign();

  // Without a rule the reads are shown all the same.
  StartSign();
  r = Send({"-v", "--no-expect", kClear + ",SLEEP(300)"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::regex_match(r.err, std::regex("write: .*\nsleep: 30\n(read: 06\nsleep: "
                                                 "300|sleep: 300\nread: 06)\nwrite:\nsleep: 30\n")))
      << r.err;
  StopSign();
}

// The sweep prints the address that answered; address 0 reaches every sign, which takes it
// without an answer, so it is sent but never listed.
TEST_F(LedsendAnswers, SweepFindsTheSignsAddress) {
  StartSign({"--address", "7"});
  TResult r = Send({"--sweep", "0-9", "--timeout", "100", "-c", "Status query"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "7\n");
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> frames = StopSign();
  ASSERT_EQ(frames.size(), 10u);
  for (int address = 0; address < 10; ++address) {
    EXPECT_EQ(frames[address].substr(0, 5), "02 0" + std::to_string(address));
  }

  // Nobody there: status 5, nothing listed.
  StartSign({"--address", "7"});
  r = Send({"--sweep", "0x10-0x12", "--timeout", "50", "-c", "Status query"});
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  StopSign();

  // A sign that refuses is there but not listed; its refusal is told.
  StartSign({"--address", "2", "--reply", "nak"});
  r = Send({"--sweep", "1-3", "--timeout", "50", "-c", "Status query"});
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(std::regex_match(
      r.err, std::regex("ledsend: address 2: write 1 of custom command 'Status query': "
                        "Answer: NAK in [0-9]+ ms\n")))
      << r.err;
  StopSign();

  // A model without [Reply] sweeps with --expect.
  StartSign({"--address", "3"});
  r = Send({"--sweep", "2-4", "--expect", "6", "--timeout", "50", kClear}, kPanel);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "3\n");
  StopSign();
}

// An interrupt ends the sweep: the first lets the running wait for an answer run its course (at
// most the timeout), a second ends it at once. The addresses found so far stay printed.
TEST_F(LedsendAnswers, InterruptEndsTheSweep) {
  StartSign({"--address", "1", "--reply-delay", "0"});
  TProcess sender(
      kLedsend,
      {"-m", kFramed4, "-p", link_, "--sweep", "1-255", "--timeout", "20000", "-c", "Status query"},
      env_, dir_, "sweep");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (sender.Output() != "1\n" && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // address 2's wait
  sender.Signal(SIGINT);
  EXPECT_FALSE(sender.WaitFor(std::chrono::milliseconds(300))) << "the wait was cut short";
  sender.Signal(SIGINT);
  ASSERT_TRUE(sender.WaitFor(std::chrono::seconds(5))) << "the sweep went on";
  const TResult r = sender.Wait();
  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_EQ(r.out, "1\n");
  // Address 1's frame and address 2's: nothing after the interrupt.
  EXPECT_EQ(StopSign().size(), 2u);
}

// A dry run awaits nothing and shows no answer.
TEST_F(LedsendAnswers, ADryRunAwaitsNothing) {
  TProcess process(kLedsend, {"-n", "-v", "-m", kFramed4, "-c", "Status query"}, env_, dir_, "dry");
  const TResult r = process.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "write: " + kStatusTo1 + "\nsleep: 30\n");
  EXPECT_EQ(r.err, "write: " + kStatusTo1 + "\nsleep: 30\n");
}

// Bad answer options and a broken [Reply] are usage errors naming what is wrong, before any port
// is opened (the port given does not exist: its error would be status 3).
TEST_F(LedsendAnswers, BadAnswerOptionsAreUsageErrors) {
  const std::string broken = dir_ + "/broken.ini";
  {
    std::ifstream in(kFramed4, std::ios::binary);
    std::ofstream out(broken, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    text.replace(text.find("Nak=21"), 6, "Nak=21,");
    out << text;
  }
  struct Case {
    std::vector<std::string> args;
    std::string err;  // a part of the first line
  };
  const std::string missing = dir_ + "/no-such-port";
  const std::vector<Case> cases = {
      {{"--timeout", "0"}, "--timeout needs milliseconds from 1 to 600000, not '0'"},
      {{"--timeout", "600001"}, "--timeout needs milliseconds"},
      {{"--timeout", "5s"}, "--timeout needs milliseconds"},
      {{"--expect", ""}, "--expect needs a pattern"},
      {{"--expect", "6,"}, "--expect"},
      {{"--expect", "'ACK"}, "--expect"},
      {{"--expect", "256"}, "--expect"},
      {{"--sweep", "5-3"}, "--sweep needs a range of addresses FROM-TO"},
      {{"--sweep", "0-256"}, "--sweep needs a range"},
      {{"--sweep", "7"}, "--sweep needs a range"},
      {{"--sweep", "1-5", "--address", "3"}, "--sweep cannot be given with --address"},
      {{"--sweep", "1-5", "-n"}, "--sweep cannot be given with --dry-run"},
      {{"--sweep", "1-5", "--no-expect"}, "--sweep cannot be given with --no-expect"},
      {{"--sweep", "1-5", "--demo", "1"}, "--sweep cannot be given with --demo"},
      {{"--no-expect", "--expect", "6"}, "--no-expect awaits no answer"},
      {{"--no-expect", "--echo"}, "--no-expect awaits no answer"},
      {{"-m", kPanel, "--sweep", "1-5"}, "--sweep needs a rule for the answers"},
      {{"--sweep", "1-5", "--expect", "6", "12,13"},
       "--sweep needs a command that sends the address ({ADDR}); the command has none"},
      {{"-m", kPanel, "--timeout", "100"}, "--timeout needs a rule for the answers"},
      {{"-m", kPanel, "--echo"}, "--echo needs a rule for the answers"},
      {{"-m", broken}, "The section [Reply] of " + broken + ": Nak: "},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-m", kFramed4, "-p", missing};
    args.insert(args.end(), c.args.begin(), c.args.end());
    TProcess process(kLedsend, args, env_, dir_, "usage");
    const TResult r = process.Wait();
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(r.status, 2) << shown << r.err;
    EXPECT_EQ(r.err.rfind("ledsend: ", 0), 0u) << shown << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << shown << r.err;
  }
}

}  // namespace
