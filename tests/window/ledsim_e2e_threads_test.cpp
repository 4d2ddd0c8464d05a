// End to end: the virtual display (ledsim, headless, on its own pseudo-terminal) as the window's
// only port; the window offscreen presses "Send Content", "Send" and "Auto Demo". What ledsim
// reports per frame (bytes and the gap since the previous frame) is what a sign would receive.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>

#include "app/window/rowedit.h"
#include "serial/CPort.h"
#include "window_fixture.h"

using namespace windowtest;

namespace {

// How far a gap at the receiver may lie from the sender's pause: earlier when the previous
// frame's arrival was noticed late, later when the sender's thread was scheduled late.
constexpr double kEarlyMs = 40;
constexpr double kLateMs = 120;

struct Frame {
  std::string Bytes;
  double GapMs = -1;  // since the previous frame's first byte; -1 for the first frame
};

// "#3 t=1.234567 gap=530.125 len=5 hex=1b 51 41 31 0d text=.QA1."
bool ParseFrame(const std::string& line, Frame& frame) {
  const std::size_t gap = line.find(" gap=");
  const std::size_t hex = line.find(" hex=");
  const std::size_t text = line.find(" text=");
  if (line.empty() || line[0] != '#' || gap == std::string::npos || hex == std::string::npos ||
      text == std::string::npos) {
    return false;
  }
  const std::string gapText = line.substr(gap + 5, line.find(' ', gap + 5) - gap - 5);
  frame.GapMs = gapText == "-" ? -1 : std::stod(gapText);
  std::istringstream bytes(line.substr(hex + 5, text - hex - 5));
  frame.Bytes.clear();
  for (std::string pair; bytes >> pair;) {
    frame.Bytes.push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
  }
  return true;
}

class LedsimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime = root.Sub("run");
    portsFolder = runtime + "/ledtest/ports";
    models = root.Sub("models");
    sys = root.Sub("sys");
    StartLedsim();
    ASSERT_GT(ledsimPid, 0) << "ledsim did not start (is it built?)";
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::is_symlink(portsFolder + "/sign"); }));
  }
  void TearDown() override {
    window.reset();
    if (ledsimPid > 0) {
      kill(ledsimPid, SIGTERM);
      int status = 0;
      waitpid(ledsimPid, &status, 0);
      EXPECT_FALSE(std::filesystem::exists(portsFolder + "/sign"));  // ledsim removed its link
    }
    if (output >= 0) close(output);
  }

  // ledsim --headless with its own runtime folder, its standard output on a pipe read here.
  // (posix_spawn rather than fork: this process has threads.)
  void StartLedsim() {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0) envText.emplace_back(*e);
    }
    envText.push_back("XDG_RUNTIME_DIR=" + runtime);
    std::vector<char*> envp;
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = LEDTEST_BIN_DIR "/ledsim";
    std::vector<std::string> argText = {program, "--headless", "--name", "sign", "--gap", "5"};
    std::vector<char*> argv;
    for (std::string& a : argText) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&ledsimPid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) !=
        0) {
      ledsimPid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    output = pipeFds[0];
    fcntl(output, F_SETFL, fcntl(output, F_GETFL) | O_NONBLOCK);
  }

  void OpenWindow(const std::string& model) {
    root.Write("models/m.ini", model);
    TmainOptions options;
    options.ModelFolder = models;
    options.PortRoots = TPortRoots{sys, portsFolder};
    window = std::make_unique<Tmain>(options);
    ShowWindowUnpainted(*window);
    ASSERT_EQ(Text(window->Label2), "Port:" + portsFolder + "/sign opened");
  }

  // Frames that ledsim has reported so far (processing events meanwhile).
  const std::vector<Frame>& Frames() {
    char buffer[4096];
    for (ssize_t n; (n = read(output, buffer, sizeof buffer)) > 0;) {
      pending.append(buffer, static_cast<std::size_t>(n));
    }
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      Frame frame;
      if (ParseFrame(pending.substr(0, end), frame)) frames.push_back(frame);
      pending.erase(0, end + 1);
    }
    return frames;
  }
  bool WaitForFrames(std::size_t count, int timeoutMs = 8000) {
    return WaitFor([&] { return Frames().size() >= count; }, timeoutMs);
  }

  TempFolder root;
  std::string runtime, portsFolder, models, sys;
  pid_t ledsimPid = -1;
  int output = -1;
  BoxRecorder boxes;
  std::unique_ptr<Tmain> window;
  std::string pending;
  std::vector<Frame> frames;
};

TEST_F(LedsimTest, SendButtonsAndTheDemonstrationReachTheVirtualDisplay) {
  OpenWindow(
      Model("Width=8\nDefault1=\xD6\xD0"
            "12\n",
            "[CustomCmd]\nClear=27,67\n[AutoDemo]\nA='A',SLEEP(100)\nB='B',SLEEP(400)\n"));
  boxes.Clear();

  ASSERT_TRUE(ClickAndWait(*window, window->Button1));
  ASSERT_TRUE(WaitForFrames(1));
  EXPECT_EQ(Frames()[0].Bytes,
            "\x1b"
            "QA\xD6\xD0"
            "12    \r");

  ASSERT_TRUE(ClickAndWait(*window, window->BtnSend));
  ASSERT_TRUE(WaitForFrames(2));
  EXPECT_EQ(Frames()[1].Bytes,
            "\x1b"
            "C");

  // The demonstration: A, B, A, B; then stop while B's long pause runs.
  QTest::mouseClick(window->Button2, Qt::LeftButton);
  ASSERT_TRUE(WaitForFrames(6));
  QTest::mouseClick(window->Button2, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return window->Button1->isEnabled(); }));
  // The stop ended B's pause; nothing follows the step that was running when it came.
  QTest::qWait(700);
  const std::vector<Frame>& all = Frames();
  ASSERT_EQ(all.size(), 6u);
  const char* expected[] = {"A", "B", "A", "B"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(all[2 + i].Bytes, expected[i]) << "demo frame " << i;

  // A write, its 30 ms, the pause and the 30 ms after the final (empty) write of the step lie
  // between the starts of two frames; the next step follows at once. The bounds tell the pauses
  // apart on a busy machine (arrival times carry the receiver's wake-up delay); the precision of
  // the pacing is the benchmark's business, not this test's.
  for (int i = 3; i < 6; ++i) {
    const double pause = all[i].Bytes == "B" ? 100 : 400;
    const double gap = all[i].GapMs;
    EXPECT_GE(gap, pause + 60 - kEarlyMs) << "frame " << i;
    EXPECT_LE(gap, pause + 60 + kLateMs) << "frame " << i;
  }
  EXPECT_EQ(Text(window->Button2), "AutoDemo");
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(LedsimTest, PausesInOneCommandAreGapsAtTheReceiver) {
  OpenWindow(Model("BtnSndCmd=49,SLEEP(1),50,SLEEP(30),51,SLEEP(200),52\n"));
  QTest::mouseClick(window->Button1, Qt::LeftButton);
  ASSERT_TRUE(WaitForFrames(4));
  const std::vector<Frame>& all = Frames();
  EXPECT_EQ(all[0].Bytes + all[1].Bytes + all[2].Bytes + all[3].Bytes, "1234");
  const double pauses[] = {1, 30, 200};
  for (int i = 1; i < 4; ++i) {
    EXPECT_GE(all[i].GapMs, pauses[i - 1] + 30 - kEarlyMs) << "frame " << i;
    EXPECT_LE(all[i].GapMs, pauses[i - 1] + 30 + kLateMs) << "frame " << i;
  }
}

}  // namespace

// The virtual display stops: the port line says the port is lost and a send says the device is
// disconnected. The display starts again under the same name: the port is opened again by itself
// and the next "Send Content" reaches the new display.
TEST_F(LedsimTest, AStoppedDisplayIsLostAndItsReturnIsOpenedAgain) {
  OpenWindow(Model("Width=8\nDefault1=AB\n"));
  const std::string link = portsFolder + "/sign";
  ASSERT_TRUE(ClickAndWait(*window, window->Button1));
  ASSERT_TRUE(WaitForFrames(1));

  kill(ledsimPid, SIGTERM);
  int status = 0;
  waitpid(ledsimPid, &status, 0);
  ledsimPid = -1;
  close(output);
  output = -1;
  EXPECT_TRUE(WaitFor([&] { return Text(window->Label2) == "Port:" + link + " lost"; }, 3000))
      << Text(window->Label2);
  EXPECT_FALSE(window->wk_comm().Connected());
  boxes.Clear();
  ASSERT_TRUE(ClickAndWait(*window, window->Button1));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_NE(boxes.Texts()[0].find("Device disconnected."), std::string::npos) << boxes.Texts()[0];
  EXPECT_EQ(window->Edit1->Bytes(), "AB");  // the operator's row text stays

  frames.clear();
  pending.clear();
  StartLedsim();
  ASSERT_GT(ledsimPid, 0);
  EXPECT_TRUE(WaitFor([&] { return Text(window->Label2) == "Port:" + link + " opened"; }, 5000))
      << Text(window->Label2);
  boxes.Clear();
  ASSERT_TRUE(ClickAndWait(*window, window->Button1));
  EXPECT_EQ(boxes.Count(), 0u);
  ASSERT_TRUE(WaitForFrames(1));
  EXPECT_EQ(Frames()[0].Bytes, "\x1bQAAB      \r");
}
