// The built ledtest, offscreen, on a pseudo-terminal: SIGTERM, SIGHUP and SIGINT end the window
// as closing it does. The port is closed with the terminal settings it had before the window
// opened it, the remembered choices are in their file, and the exit status is 128 + the signal.
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Folder {
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "ledtest-signal-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::string path;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Waits for the process to end; the wait status, or -1 after the timeout (the process is then
// killed).
int WaitForEnd(pid_t pid, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(10ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

TEST(LedtestSignals, EachEndsTheWindowCleanlyWithThePortRestoredAndTheChoicesWritten) {
  const std::string program = std::string(LEDTEST_BIN_DIR) + "/ledtest";
  ASSERT_TRUE(fs::exists(program)) << program;
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    Folder home;
    const std::string runtime = home.path + "/run";
    const std::string ports = runtime + "/ledtest/ports";
    fs::create_directories(ports);
    for (const std::string& level : {runtime, runtime + "/ledtest", ports})
      fs::permissions(level, fs::perms(0700));
    fs::create_directories(home.path + "/sys");

    // The device in the state a terminal has before the window opens it: canonical, echoing.
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios before{};
    tcgetattr(slave, &before);
    before.c_lflag |= ICANON | ECHO;
    cfsetspeed(&before, B38400);
    tcsetattr(slave, TCSANOW, &before);
    tcgetattr(slave, &before);
    const std::string link = ports + "/sign";
    fs::create_symlink(name, link);

    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                    "LANG=C",
                                    "HOME=" + home.path,
                                    "XDG_RUNTIME_DIR=" + runtime,
                                    "XDG_CONFIG_HOME=" + home.path + "/config",
                                    "XDG_DATA_HOME=" + home.path + "/data",
                                    "LEDTEST_SYS_CLASS_TTY=" + home.path + "/sys"};
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);

    // The window has opened the port once the device is raw.
    termios now{};
    const auto end = std::chrono::steady_clock::now() + 20s;
    do {
      std::this_thread::sleep_for(20ms);
      tcgetattr(slave, &now);
    } while ((now.c_lflag & ICANON) != 0 && std::chrono::steady_clock::now() < end);
    ASSERT_EQ(now.c_lflag & ICANON, 0u) << "the window never opened the port";
    std::this_thread::sleep_for(200ms);  // the event loop runs

    ASSERT_EQ(kill(pid, signal), 0);
    const int status = WaitForEnd(pid, 10s);
    ASSERT_NE(status, -1) << "ledtest did not end";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);

    tcgetattr(slave, &now);
    EXPECT_EQ(now.c_lflag, before.c_lflag);
    EXPECT_EQ(now.c_iflag, before.c_iflag);
    EXPECT_EQ(now.c_oflag, before.c_oflag);
    EXPECT_EQ(now.c_cflag, before.c_cflag);
    EXPECT_EQ(cfgetospeed(&now), cfgetospeed(&before));
    const std::string remembered = ReadAll(home.path + "/config/ledtest/ledtest.ini");
    EXPECT_NE(remembered.find("[Last]"), std::string::npos) << remembered;
    EXPECT_NE(remembered.find(link), std::string::npos) << remembered;
    close(master);
    close(slave);
  }
}

}  // namespace
