// ledsend to a sign behind a serial device server: the real ledsend, a real ledsim on its
// pseudo-terminal and Debian's ser2net between them on loopback, for both kinds of network port
// (rfc2217:// and tcp://), and every fault a network port has.
#include <gtest/gtest.h>
#include <netdb.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "ser2netrig.h"

namespace fs = std::filesystem;
using testtools::TProcess;
using testtools::TResult;
using testtools::TSer2netRig;

namespace {

const std::string kLedsend = std::string(LEDTEST_BIN_DIR) + "/ledsend";
const std::string kPanel = std::string(LEDTEST_FIXTURE_DIR) + "/panel.ini";

class Network : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() /
            ("network-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name()))
               .string();
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "/tty");
    env_ = {"XDG_RUNTIME_DIR=" + dir_,
            "XDG_DATA_HOME=" + dir_ + "/data",
            "LEDTEST_SYS_CLASS_TTY=" + dir_ + "/tty",
            "LANG=C",
            "LC_ALL=",
            "LC_MESSAGES="};
  }
  void TearDown() override {
    rig_.reset();
    fs::remove_all(dir_);
  }
  // Starts ledsim behind ser2net; false when ser2net is not installed (the test is skipped).
  bool StartRig() {
    if (testtools::Ser2netProgram().empty()) return false;
    rig_ = std::make_unique<TSer2netRig>(env_, dir_);
    std::string why;
    EXPECT_TRUE(rig_->Start(&why)) << why;
    return true;
  }
  TResult Send(const std::vector<std::string>& args, std::chrono::milliseconds* took = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    TProcess process(kLedsend, args, env_, dir_, "ledsend");
    TResult r = process.Wait();
    // ser2net lets the sign's line go a moment after the connection: the next send needs it.
    if (rig_) {
      EXPECT_TRUE(rig_->WaitLineFree());
    }
    if (took) {
      *took = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
    }
    return r;
  }

  std::string dir_;
  std::vector<std::string> env_;
  std::unique_ptr<TSer2netRig> rig_;
};

#define START_RIG_OR_SKIP() \
  if (!StartRig()) GTEST_SKIP() << "needs ser2net (Debian's ser2net)"

// Both kinds of port carry the bytes as sent, 0xFF included, with the pauses kept at the sender.
TEST_F(Network, BothKindsOfPortCarryEveryByteWithItsPauses) {
  START_RIG_OR_SKIP();
  const std::string allFF = "255,255,255,255,255,255,255,255,255,255,255,255,255,255,255,255";
  for (const std::string& port : {rig_->Rfc2217Name(), rig_->RawName()}) {
    SCOPED_TRACE(port);
    const TResult r =
        Send({"-m", kPanel, "-p", port, "-b", "9600", "-v", "-1", "AB", "h1,SLEEP(300),2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "write: 41 42 20 20 20 20 20 20\nsleep: 30\nsleep: 300\nwrite: 02\nsleep: 30\n");
    const TResult ff = Send({"-m", kPanel, "-p", port, "-b", "9600", allFF});
    EXPECT_EQ(ff.status, 0) << ff.err;
  }
  const auto frames = TSer2netRig::Frames(rig_->StopSign());
  ASSERT_EQ(frames.size(), 6u);
  const std::string ff16 = "ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff";
  for (int i : {0, 3}) {
    EXPECT_EQ(TSer2netRig::Hex(frames[i]), "41 42 20 20 20 20 20 20");
    EXPECT_EQ(TSer2netRig::Hex(frames[i + 1]), "02");
    EXPECT_GE(TSer2netRig::GapMs(frames[i + 1]), 300.0);  // the pause, plus the network's delay
    EXPECT_EQ(TSer2netRig::Hex(frames[i + 2]), ff16);
  }
}

// rfc2217:// sets the adapter's line: a sender at 19200 reaches the sign at 9600 as 19200 (the
// sign says so); tcp:// leaves the adapter's line as it is configured, so the same send arrives
// at 9600 and is read.
TEST_F(Network, TheSpeedReachesTheLineOnlyThroughRfc2217) {
  START_RIG_OR_SKIP();
  EXPECT_EQ(Send({"-m", kPanel, "-p", rig_->Rfc2217Name(), "-b", "19200", "65"}).status, 0);
  ASSERT_TRUE(rig_->WaitForFrames(1, std::chrono::seconds(5)));
  EXPECT_EQ(Send({"-m", kPanel, "-p", rig_->RawName(), "-b", "19200", "66"}).status, 0);
  ASSERT_TRUE(rig_->WaitForFrames(2, std::chrono::seconds(5)));
  EXPECT_EQ(Send({"-m", kPanel, "-p", rig_->Rfc2217Name(), "-b", "9600", "67"}).status, 0);
  const std::string out = rig_->StopSign();
  const auto frames = TSer2netRig::Frames(out);
  ASSERT_EQ(frames.size(), 3u) << out;
  // Each frame's lines run until the next frame.
  const auto first = out.find(frames[0]);
  const auto second = out.find(frames[1]);
  const auto third = out.find(frames[2]);
  const std::string note = "sender 19200 8N1, sign 9600 8N1";
  EXPECT_NE(out.substr(first, second - first).find(note), std::string::npos) << out;
  EXPECT_EQ(out.substr(second, third - second).find(note), std::string::npos) << out;
  // Back at 9600, the speed set at the next open is the sign's again.
  EXPECT_EQ(out.substr(third).find("sender"), std::string::npos) << out;
}

// The adapter going away in the middle of a send: the next write fails with the connection's end,
// well before any timeout.
TEST_F(Network, AServerKilledMidSendEndsTheSendWithConnectionClosed) {
  START_RIG_OR_SKIP();
  for (const std::string& port : {rig_->Rfc2217Name(), rig_->RawName()}) {
    SCOPED_TRACE(port);
    const auto start = std::chrono::steady_clock::now();
    TProcess sender(kLedsend, {"-m", kPanel, "-p", port, "-b", "9600", "65,SLEEP(1500),66"}, env_,
                    dir_, "sender");
    const std::size_t before = TSer2netRig::Frames(rig_->Sign().Output()).size();
    ASSERT_TRUE(rig_->WaitForFrames(before + 1, std::chrono::seconds(5)));
    rig_->StopServer(SIGKILL);
    ASSERT_TRUE(sender.WaitFor(std::chrono::seconds(10)));
    const TResult r = sender.Wait();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("error: WriteFile function failed"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Connection closed by the adapter.\n"), std::string::npos) << r.err;
    std::string why;
    ASSERT_TRUE(rig_->StartServer(&why)) << why;
  }
}

struct OpenFault {
  std::string name;
  std::string port;      // the port name, with @P for the silent server's port
  bool accepting;        // the silent server accepts (and never speaks) or lets connects hang
  std::string says;      // in the advice
  int mostSeconds;       // the failure comes within this
  int leastSeconds = 0;  // and not before this
};

// Every way an open of a network port fails ends within its bound, with status 3, the serial
// layer's message and the advice that says what is wrong.
TEST_F(Network, EveryOpenFaultEndsInTimeAndSaysWhatIsWrong) {
  const int nobody = testtools::FreeLoopbackPort();
  const std::string nobodyAt = "127.0.0.1:" + std::to_string(nobody);
  const std::vector<OpenFault> cases = {
      {"refused", "rfc2217://" + nobodyAt, true,
       "Connection refused. Nothing accepts connections at " + nobodyAt, 2},
      {"refused raw", "tcp://" + nobodyAt, true, "Connection refused.", 2},
      {"unresolvable", "rfc2217://adapter.invalid:2217", true,
       "The name adapter.invalid does not lead to an address.", 5},
      {"malformed", "rfc2217://127.0.0.1", true, "A network port is named tcp://HOST:PORT", 2},
      {"not RFC 2217", "rfc2217://127.0.0.1:@P", true,
       "does not speak RFC 2217 (it did not take the COM-PORT-OPTION). If it passes raw bytes, "
       "open tcp://127.0.0.1:@P instead.",
       4, 1},
      {"no answer", "rfc2217://127.0.0.1:@P", false,
       "No answer from 127.0.0.1:@P within 5 seconds.", 8, 4},
  };
  for (const OpenFault& c : cases) {
    SCOPED_TRACE(c.name);
    testtools::TSilentServer server(c.accepting);
    if (!c.accepting) server.FillBacklog();
    std::string port = c.port;
    std::string says = c.says;
    for (std::string* text : {&port, &says}) {
      for (auto at = text->find("@P"); at != std::string::npos; at = text->find("@P")) {
        text->replace(at, 2, std::to_string(server.Port()));
      }
    }
    std::chrono::milliseconds took{};
    const TResult r = Send({"-m", kPanel, "-p", port, "65"}, &took);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("ledsend: Unable to open com port (win error code: "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    EXPECT_LE(took, std::chrono::seconds(c.mostSeconds));
    EXPECT_GE(took, std::chrono::seconds(c.leastSeconds));
  }
  // The resolver's own message is shown (what it says depends on the machine's resolver).
  addrinfo* found = nullptr;
  const int code = getaddrinfo("adapter.invalid", "2217", nullptr, &found);
  if (found) freeaddrinfo(found);
  ASSERT_NE(code, 0);
  const TResult r = Send({"-m", kPanel, "-p", "tcp://adapter.invalid:2217", "65"});
  if (code != EAI_SYSTEM) {
    EXPECT_NE(r.err.find(std::string(gai_strerror(code)) + "."), std::string::npos) << r.err;
  }
}

// Ctrl-C during a connect that gets no answer ends it at once.
TEST_F(Network, AnInterruptEndsAConnectThatGetsNoAnswer) {
  testtools::TSilentServer server(false);
  server.FillBacklog();
  const auto start = std::chrono::steady_clock::now();
  TProcess sender(
      kLedsend, {"-m", kPanel, "-p", "rfc2217://127.0.0.1:" + std::to_string(server.Port()), "65"},
      env_, dir_, "sender");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  sender.Signal(SIGINT);
  ASSERT_TRUE(sender.WaitFor(std::chrono::seconds(2)));
  EXPECT_EQ(sender.Wait().status, 130);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

}  // namespace
