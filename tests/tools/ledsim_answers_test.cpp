// ledsim's answers on the framed protocol, read back through its pseudo-terminal as a sender
// reads them: ACK, NAK, silence, the status frame, and the --reply, --reply-delay and --echo
// options.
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

#include "runprogram.h"

namespace fs = std::filesystem;
using testtools::TProcess;

namespace {

const std::string kLedsim = std::string(LEDTEST_BIN_DIR) + "/ledsim";
const std::string kFramedModel = std::string(LEDTEST_SOURCE_DIR) + "/models/framed4.ini";
// How long a test waits to be sure nothing more comes (the sign answers within its 10 ms idle gap
// plus the reply delay).
constexpr auto kQuiet = std::chrono::milliseconds(300);

std::uint16_t Crc16Modbus(const std::string& bytes) {
  std::uint16_t crc = 0xFFFF;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                           : static_cast<std::uint16_t>(crc >> 1);
    }
  }
  return crc;
}

// A frame written out by hand: STX, address, length, command and data, CRC, ETX.
std::string Frame(int address, const std::string& body) {
  std::string covered;
  covered += static_cast<char>(address);
  covered += static_cast<char>(body.size() & 0xFF);
  covered += static_cast<char>(body.size() >> 8);
  covered += body;
  const std::uint16_t crc = Crc16Modbus(covered);
  return "\x02" + covered + static_cast<char>(crc & 0xFF) + static_cast<char>(crc >> 8) + "\x03";
}

std::string Hex(const std::string& bytes) {
  std::string text;
  char part[4];
  for (const char c : bytes) {
    (void)std::snprintf(part, sizeof part, "%02x ", static_cast<unsigned char>(c));
    text += part;
  }
  if (!text.empty()) text.pop_back();
  return text;
}

class LedsimAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() /
            ("tools-ledsim-answers-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name()))
               .string();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    env_ = {"XDG_RUNTIME_DIR=" + dir_};
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    sim_.reset();
    fs::remove_all(dir_);
  }

  // Starts a headless ledsim with args and opens its port raw, as a sender does.
  void Start(std::vector<std::string> args) {
    args.insert(args.begin(), {"--headless", "--name", "sign"});
    sim_ = std::make_unique<TProcess>(kLedsim, args, env_, dir_, "sim");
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

  void Write(const std::string& bytes) const {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Everything that arrives until `quiet` has passed without a byte, or `limit` bytes came.
  std::string ReadUntilQuiet(std::chrono::milliseconds quiet = kQuiet,
                             std::size_t limit = 1 << 20) const {
    std::string got;
    for (;;) {
      pollfd pfd{fd_, POLLIN, 0};
      if (poll(&pfd, 1, static_cast<int>(quiet.count())) <= 0) return got;
      char buf[4096];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return got;
      got.append(buf, static_cast<std::size_t>(n));
      if (got.size() >= limit) return got;
    }
  }

  // Writes the frame and returns what came back.
  std::string Exchange(const std::string& frame) const {
    Write(frame);
    return ReadUntilQuiet();
  }

  std::string Log() {
    sim_->Signal(SIGTERM);
    return sim_->Wait().out;
  }

  std::string dir_;
  std::vector<std::string> env_;
  std::unique_ptr<TProcess> sim_;
  int fd_ = -1;
};

TEST_F(LedsimAnswers, AnswersFramesToItsAddressAndNothingElse) {
  Start({"--model", kFramedModel, "--address", "3"});
  std::string badCrc = Frame(3, "QAhello");
  badCrc[badCrc.size() - 3] ^= 0x5A;
  std::string badLength = Frame(3, "C");
  badLength[2] = 5;  // says five bytes, carries one
  const struct {
    const char* what;
    std::string frame;
    std::string answer;
  } cases[] = {
      {"row taken", Frame(3, "QAhello"), "\x06"},
      {"brightness taken", Frame(3, std::string("B\x05", 2)), "\x06"},
      {"status: brightness 5, the model's 4 rows", Frame(3, "S"),
       Frame(3, std::string("S\x05\x04", 3))},
      {"bad CRC", badCrc, "\x15"},
      {"bad length", badLength, "\x15"},
      {"unknown command", Frame(3, "X"), "\x15"},
      {"brightness out of range", Frame(3, std::string("B\x10", 2)), "\x15"},
      {"row the sign lacks", Frame(3, "QEx"), "\x15"},
      {"status with data", Frame(3, "Sx"), "\x15"},
      {"another address", Frame(4, "QAother"), ""},
      {"another address, bad CRC", Frame(4, "C").replace(5, 2, "\0\0", 2), ""},
      {"every sign: taken, not answered", Frame(0, "QBall"), ""},
      {"every sign: status not answered", Frame(0, "S"), ""},
      {"bytes outside a frame", "noise", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(Exchange(c.frame)), Hex(c.answer)) << c.what;
  }
  // Two frames in one write: each answered, in order.
  Write(Frame(3, "C") + Frame(3, "Z"));
  EXPECT_EQ(Hex(ReadUntilQuiet()), "06 15");

  const std::string log = Log();
  EXPECT_NE(log.find("answer: ACK 06\n"), std::string::npos) << log;
  EXPECT_NE(log.find("answer: NAK 15\n"), std::string::npos) << log;
  EXPECT_NE(log.find("answer: status 02 03 03 00 53 05 04"), std::string::npos) << log;
}

// Without a model the row count is the highest row set so far; the brightness starts at 15.
TEST_F(LedsimAnswers, StatusFrameCarriesBrightnessAndRowsSeen) {
  Start({});
  EXPECT_EQ(
      Hex(Exchange(Frame(1, "S"))), "02 01 03 00 53 0f 00 " + [] {
        const std::uint16_t crc = Crc16Modbus(std::string("\x01\x03\x00S\x0f\x00", 6));
        char text[8];
        (void)std::snprintf(text, sizeof text, "%02x %02x", crc & 0xFF, crc >> 8);
        return std::string(text);
      }() + " 03");
  EXPECT_EQ(Hex(Exchange(Frame(1, "QCthird"))), "06");
  EXPECT_EQ(Hex(Exchange(Frame(1, std::string("B\x07", 2)))), "06");
  EXPECT_EQ(Hex(Exchange(Frame(1, "S"))), Hex(Frame(1, std::string("S\x07\x03", 3))));
}

TEST_F(LedsimAnswers, ReplyModesReplaceEveryAnswer) {
  const struct {
    const char* mode;
    std::size_t bytes;  // per answer; 0: none
  } cases[] = {{"never", 0}, {"nak", 1}, {"garbage", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    Start({"--reply", c.mode});
    const std::string took = Exchange(Frame(1, "QAx"));
    const std::string refused = Exchange(Frame(1, "X"));
    const std::string status = Exchange(Frame(1, "S"));
    EXPECT_EQ(Exchange(Frame(2, "QAx")), "") << "another address stays unanswered";
    for (const std::string& answer : {took, refused, status}) {
      EXPECT_EQ(answer.size(), c.bytes) << Hex(answer);
      if (std::string(c.mode) == "nak") {
        EXPECT_EQ(answer, "\x15");
      }
    }
    const std::string log = Log();
    if (c.bytes == 0) {
      EXPECT_NE(log.find("answer: none (--reply never, instead of ACK)"), std::string::npos) << log;
    } else if (c.bytes == 3) {
      // The log shows the random bytes that went out.
      EXPECT_NE(log.find("answer: garbage " + Hex(took)), std::string::npos) << log;
      EXPECT_NE(
          log.find("answer: garbage " + Hex(status) + " (--reply garbage, instead of status)"),
          std::string::npos)
          << log;
    } else {
      EXPECT_NE(log.find("answer: NAK 15 (--reply nak, instead of status)"), std::string::npos)
          << log;
    }
    close(fd_);
    fd_ = -1;
  }
}

TEST_F(LedsimAnswers, ReplyDelayHoldsTheAnswerBack) {
  Start({"--reply-delay", "400"});
  Write(Frame(1, "QAlate"));
  const auto written = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadUntilQuiet(std::chrono::milliseconds(300)), "") << "answered before the delay";
  EXPECT_EQ(ReadUntilQuiet(std::chrono::milliseconds(2000), 1), "\x06");
  EXPECT_GE(std::chrono::steady_clock::now() - written, std::chrono::milliseconds(400));
  EXPECT_NE(Log().find("answer: ACK 06 after 400 ms"), std::string::npos);
}

// The echo comes back at once, ahead of the answer; a frame for another address is echoed too.
TEST_F(LedsimAnswers, EchoSendsEveryByteBackBeforeTheAnswer) {
  Start({"--echo", "--reply-delay", "100"});
  const std::string good = Frame(1, "QAecho");
  Write(good);
  EXPECT_EQ(Hex(ReadUntilQuiet(std::chrono::milliseconds(60))), Hex(good)) << "echo only at first";
  EXPECT_EQ(Hex(ReadUntilQuiet()), "06");
  const std::string other = Frame(9, "C");
  EXPECT_EQ(Hex(Exchange(other)), Hex(other));
  EXPECT_EQ(Hex(Exchange(Frame(1, "S"))),
            Hex(Frame(1, "S") + Frame(1, std::string("S\x0f\x01", 3))));
}

// A sender that floods and never reads: the echo waiting for it is bounded, the sign keeps
// reading, and once the sender drains the line it answers the next frame.
TEST_F(LedsimAnswers, EchoToASenderThatDoesNotReadStaysBounded) {
  Start({"--echo", "--gap", "2"});
  const std::string chunk(4096, 'x');
  std::size_t sent = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (sent < (1u << 20) && std::chrono::steady_clock::now() < end) {
    pollfd pfd{fd_, POLLOUT, 0};
    if (poll(&pfd, 1, 100) <= 0) continue;
    const ssize_t n = write(fd_, chunk.data(), chunk.size());
    if (n > 0) sent += static_cast<std::size_t>(n);
  }
  ASSERT_GE(sent, 1u << 20) << "the sign stopped reading";
  const std::string drained = ReadUntilQuiet(std::chrono::milliseconds(500));
  EXPECT_LT(drained.size(), sent) << "every byte echoed although nobody read";
  EXPECT_EQ(drained.find_first_not_of('x'), std::string::npos);
  const std::string frame = Frame(1, "C");
  EXPECT_EQ(Hex(Exchange(frame)), Hex(frame + "\x06"));
}

}  // namespace
