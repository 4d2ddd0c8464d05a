// The README's run command as a new user meets it: bash scripts/run.sh starts the virtual display
// and the window on a virtual X server, the window opens the display's port with the model the
// display shows (whatever other serial ports there are), and one click on "Send Content" shows
// the model's rows on the sign. The programs of this build are used as built (LEDTEST_RUN_BIN),
// the ports folder and the remembered choices lie in a temporary folder, and the sign prints its
// rows (LEDSIM_OPTIONS="--headless --sign"). The machine's own serial ports stand for another
// port listed before the sign: a pseudo-terminal of the test's own, published as a virtual port
// whose name sorts first, which must receive nothing (the machine's real ports are hidden, so
// that no run of this test ever writes to one).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "runprogram.h"

namespace fs = std::filesystem;
using testtools::TProcess;

namespace {

// The first line a command prints, or "" when it fails.
std::string FirstLine(const std::string& command) {
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "";
  char line[512] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  const int status = pclose(pipe);
  if (!read || status != 0) return "";
  std::string text = line;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

bool Installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null").c_str()) == 0;
}

template <typename Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(FirstRun, TheRunCommandOpensTheWindowOnTheSignAndOneClickShowsTheRows) {
  if (!Installed("Xvfb") || !Installed("xdotool")) {
    GTEST_SKIP() << "needs Xvfb and xdotool (bash scripts/test.sh installs them)";
  }
  const std::string work =
      (fs::temp_directory_path() / ("ledtest-firstrun-" + std::to_string(getpid()))).string();
  fs::remove_all(work);
  const std::string ports = work + "/runtime/ledtest/ports";
  fs::create_directories(ports);
  for (const std::string& level : {work + "/runtime", work + "/runtime/ledtest", ports}) {
    fs::permissions(level, fs::perms::owner_all);
  }
  fs::create_directories(work + "/no-tty-class");
  int otherMaster = -1;
  int otherSlave = -1;
  char otherName[256] = {};
  ASSERT_EQ(openpty(&otherMaster, &otherSlave, otherName, nullptr, nullptr), 0);
  fcntl(otherMaster, F_SETFL, fcntl(otherMaster, F_GETFL) | O_NONBLOCK);
  fs::create_symlink(otherName, ports + "/a-serial-port");

  // A virtual X server on a free display number, which it prints when it is ready.
  TProcess xserver("/usr/bin/Xvfb",
                   {"-displayfd", "1", "-screen", "0", "1000x900x24", "-nolisten", "tcp"}, {}, work,
                   "xvfb");
  std::string display;
  ASSERT_TRUE(WaitUntil(
      [&] {
        display = xserver.Output();
        return !display.empty() && display.back() == '\n';
      },
      std::chrono::seconds(20)))
      << "Xvfb did not start";
  display = ":" + display.substr(0, display.size() - 1);

  const std::vector<std::string> env = {"DISPLAY=" + display,
                                        "WAYLAND_DISPLAY=",
                                        "QT_QPA_PLATFORM=xcb",
                                        "XDG_RUNTIME_DIR=" + work + "/runtime",
                                        "XDG_CONFIG_HOME=" + work + "/config",
                                        "XDG_DATA_HOME=" + work + "/data",
                                        "LANG=en_US.UTF-8",
                                        "LEDTEST_SYS_CLASS_TTY=" + work + "/no-tty-class",
                                        std::string("LEDTEST_RUN_BIN=") + LEDTEST_BIN_DIR,
                                        "LEDSIM_OPTIONS=--headless --sign"};
  const auto started = std::chrono::steady_clock::now();
  TProcess run("/bin/bash", {std::string(LEDTEST_SOURCE_DIR) + "/scripts/run.sh"}, env, work,
               "run");
  const std::string xdotool = "DISPLAY=" + display + " xdotool ";
  std::string window;
  ASSERT_TRUE(WaitUntil(
      [&] {
        window = FirstLine(xdotool + "search --onlyvisible --class ledtest 2>/dev/null");
        return !window.empty();
      },
      std::chrono::seconds(60)))  // a loaded machine's first start of Qt on a new X server
      << "no ledtest window; run.sh said:\n"
      << run.Output() << testtools::ReadFile(work + "/run.err");
  const auto shown = std::chrono::steady_clock::now();
  std::printf("first run: the window is shown %lld ms after run.sh started (programs built)\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(shown - started).count()));
  const std::string out = run.Output();
  ASSERT_NE(out.find("Virtual display: " + ports + "/ledsim"), std::string::npos) << out;
  EXPECT_EQ(out.find("#1 t="), std::string::npos) << "something reached the sign before the click";

  // "Send Content": Panel1, the lowest 243 pixels of the window, holds it at 277, 8 (120 x 35).
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the first showing's port opening
  const std::string height =
      FirstLine(xdotool + "getwindowgeometry --shell " + window + " | sed -n 's/^HEIGHT=//p'");
  ASSERT_FALSE(height.empty());
  const int top = std::stoi(height) - 243;
  ASSERT_EQ(std::system((xdotool + "mousemove --window " + window + " 337 " +
                         std::to_string(top + 25) + " click 1")
                            .c_str()),
            0);

  // The sign's rows: the model's default texts of sign4.ini.
  const std::vector<std::string> rows = {
      "row A: \xE6\xAC\xA2\xE8\xBF\x8E\xE5\x85\x89\xE4\xB8\xB4",  // 欢迎光临
      "row B: Welcome",
      "row C: \xE4\xB8\xB2\xE5\x8F\xA3\xE5\xB1\x8F\xE6\xB5\x8B\xE8\xAF\x95",  // 串口屏测试
      "row D: LED TEST 123"};
  const bool reached = WaitUntil(
      [&] {
        const std::string now = run.Output();
        for (const std::string& row : rows) {
          if (now.find(row + "\n") == std::string::npos) return false;
        }
        return true;
      },
      std::chrono::seconds(10));
  const std::string sign = run.Output();
  EXPECT_TRUE(reached) << "the rows did not reach the sign:\n"
                       << sign << testtools::ReadFile(work + "/run.err");
  EXPECT_NE(sign.find("#1 t="), std::string::npos);
  EXPECT_EQ(sign.find("#2 t="), std::string::npos) << "one click, one frame:\n" << sign;
  char buffer[256];
  EXPECT_LT(read(otherMaster, buffer, sizeof buffer), 1) << "bytes went to the other port";

  // Ending the run command ends the window and the sign, whose link goes with it.
  run.Signal(SIGTERM);
  EXPECT_TRUE(run.WaitFor(std::chrono::seconds(10)));
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(fs::symlink_status(ports + "/ledsim")); },
                        std::chrono::seconds(5)));
  xserver.Signal(SIGTERM);
  xserver.Wait();
  close(otherSlave);
  close(otherMaster);
  fs::remove_all(work);
}

}  // namespace
