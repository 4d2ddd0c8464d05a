// ledsend as a user runs it: the real binary, the fixture models, real pseudo-terminals read by a
// real ledsim.
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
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
const std::string kPanel = std::string(LEDTEST_FIXTURE_DIR) + "/panel.ini";
const std::string kNoDemo = std::string(LEDTEST_FIXTURE_DIR) + "/nodemo.ini";
const std::string kEmptyDemo = std::string(LEDTEST_FIXTURE_DIR) + "/emptydemo.ini";
// A framed display at address 5: STX, address, LE length, "QA" + row 1, CRC-16/MODBUS LE, ETX.
const std::string kFramed = std::string(LEDTEST_FIXTURE_DIR) + "/framed.ini";
const std::string kBadAddress = std::string(LEDTEST_FIXTURE_DIR) + "/badaddress.ini";

// A pseudo-terminal whose master side the test holds (and reads, or leaves unread).
struct PeerPty {
  int master = -1;
  std::string path;
  PeerPty() {
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    termios t{};
    tcgetattr(master, &t);
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
    close(slave);
    path = name;
  }
  ~PeerPty() {
    if (master >= 0) close(master);
  }
  int Unread() const {
    int n = 0;
    ioctl(master, FIONREAD, &n);
    return n;
  }
};

class Ledsend : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() /
            ("appcore-ledsend-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name()))
               .string();
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "/tty");  // an empty tty class: no real port is ever used
    env_ = {"XDG_RUNTIME_DIR=" + dir_,
            "XDG_DATA_HOME=" + dir_ + "/data",  // no model of the user running the tests
            "LEDTEST_SYS_CLASS_TTY=" + dir_ + "/tty",
            "LANG=C",
            "LC_ALL=",
            "LC_CTYPE=",
            "LC_MESSAGES="};
  }
  void TearDown() override { fs::remove_all(dir_); }

  TResult Run(const std::vector<std::string>& args, const std::string& program = kLedsend) {
    TProcess process(program, args, env_, dir_, "ledsend");
    return process.Wait();
  }
  // Runs ledsend with its standard output and error set up by streams; returns the exit status.
  int RunWithStreams(const std::vector<std::string>& args,
                     const std::function<void(posix_spawn_file_actions_t*)>& streams) {
    TProcess process(kLedsend, args, env_, dir_, "ledsend", streams);
    return process.Wait().status;
  }

  std::string dir_;
  std::vector<std::string> env_;
};

struct DryCase {
  std::vector<std::string> args;
  int status;
  std::string out;
  std::string err;
};

TEST_F(Ledsend, DryRunPrintsEveryWriteAndPauseAndMessagesWithTheirStatus) {
  const std::vector<DryCase> cases = {
      // The model's BtnSndCmd with its default rows: row 1 is GBK "中文" filled to 8 bytes.
      {{"-n", "-m", kPanel}, 0, "write: 1b 51 41 d6 d0 ce c4 20 20 20 20 0d\nsleep: 30\n", ""},
      // Rows given in UTF-8 become GBK; row 2's default is cut to Width.
      {{"-n", "-m", kPanel, "-1", "汉A", "h1,h2"},
       0,
       "write: ba ba 41 20 20 20 20 20 30 31 32 33 34 35 36 37\nsleep: 30\n",
       ""},
      {{"-n", "-m", kPanel, "12,SLEEP(500),13"},
       0,
       "write: 0c\nsleep: 30\nsleep: 500\nwrite: 0d\nsleep: 30\n",
       ""},
      {{"-n", "-m", kPanel, "SLEEP(10)"},
       0,
       "write:\nsleep: 30\nsleep: 10\nwrite:\nsleep: 30\n",
       ""},
      {{"-n", "-m", kPanel, "'A''B',0x1B,256"}, 0, "write: 41 27 42 1b 00\nsleep: 30\n", ""},
      {{"--dry-run", "--model=" + kPanel, "--", "-1,'中'"}, 0, "write: 01 d6 d0\nsleep: 30\n", ""},
      // Failure rows: the box becomes "TITLE: TEXT" on standard error.
      {{"-n", "-m", kPanel, "1,'ABC"}, 1, "", "ERROR: Command is error!\n"},
      {{"-n", "-m", kPanel, "1,SLEEP(5),SLEEP(x)"},
       1,
       "write: 01\nsleep: 30\nsleep: 5\n",
       "ERROR: Command is error!\n"},
      {{"-n", "-m", kPanel, "$1B"}, 1, "", "ERROR: Command is error:1B\n"},
      {{"-n", "-m", kPanel, "   "}, 1, "", "ERROR: Command is null!\n"},
      {{"-n", "-m", kPanel, "7,SLEEP(1.5),8"},
       1,
       "write: 07\nsleep: 30\n",
       "error: '1.5' is not a valid integer value.\n"},
      {{"-n", "-m", kNoDemo}, 1, "", "ERROR: Command is null!\n"},
      {{"-n", "-m", kNoDemo, "--demo", "1"}, 1, "", "错误: 演示内容没有定义！\n"},
      // Custom commands and the demonstration.
      {{"-n", "-m", kPanel, "-c", "clear"}, 0, "write: 1b 43\nsleep: 30\n", ""},
      {{"-n", "-m", kPanel, "--custom", "Bad"}, 1, "", "ERROR: Command is error:1B\n"},
      {{"-n", "-m", kPanel, "--demo", "2"},
       0,
       "write: 01\nsleep: 30\nsleep: 20\nwrite:\nsleep: 30\nwrite: 42\nsleep: 30\n"
       "write: 01\nsleep: 30\nsleep: 20\nwrite:\nsleep: 30\nwrite: 42\nsleep: 30\n",
       ""},
  };
  for (const DryCase& c : cases) {
    const TResult r = Run(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(r.status, c.status) << shown << r.err;
    EXPECT_EQ(r.out, c.out) << shown;
    EXPECT_EQ(r.err, c.err) << shown;
  }
}

// Brace fields: the computed bytes print like typed ones; the address comes from the model or
// --address, the clock from --time; a field error adds its reason to the "Command is error!" line.
TEST_F(Ledsend, BraceFieldsTakeTheAddressAndTheTimeAndSayWhyTheyFail) {
  const std::string frame5 = "02 05 0a 00 51 41 48 45 4c 4c 4f 20 20 20 78 b7 03";
  const std::vector<DryCase> cases = {
      {{"-n", "-m", kFramed}, 0, "write: " + frame5 + "\nsleep: 30\n", ""},
      {{"-n", "-m", kFramed, "--address", "7"},
       0,
       "write: 02 07 0a 00 51 41 48 45 4c 4c 4f 20 20 20 7f f5 03\nsleep: 30\n",
       ""},
      {{"-n", "-m", kFramed, "--address=0x1A"},
       0,
       "write: 02 1a 0a 00 51 41 48 45 4c 4c 4f 20 20 20 52 28 03\nsleep: 30\n",
       ""},
      {{"-n", "-m", kFramed, "--time", "2026-12-13 08:30:00", "-c", "Clock"},
       0,
       "write: 02 05 54 26 12 13 08 30 00 00 f2 73 03\nsleep: 30\n",
       ""},
      // -v shows the same computed bytes as the dry run.
      {{"-n", "-v", "-m", kFramed},
       0,
       "write: " + frame5 + "\nsleep: 30\n",
       "write: " + frame5 + "\nsleep: 30\n"},
      {{"-n", "-m", kFramed, "1,SLEEP(5),2,{LEN8:x}"},
       1,
       "write: 01\nsleep: 30\nsleep: 5\n",
       "ERROR: Command is error! {LEN8:x} at column 14: span X is not begun in this write\n"},
      {{"-n", "-m", kFramed, "{ADRR}"},
       1,
       "",
       "ERROR: Command is error! {ADRR} at column 1: there is no field named ADRR\n"},
      // A model address that is no byte fails only the command that uses it.
      {{"-n", "-m", kBadAddress},
       1,
       "",
       "ERROR: Command is error! {ADDR} at column 1: the display's address '0x100' is not a "
       "number from 0 to 255\n"},
      {{"-n", "-m", kBadAddress, "1"}, 0, "write: 01\nsleep: 30\n", ""},
      {{"-n", "-m", kBadAddress, "--address", "255"}, 0, "write: ff\nsleep: 30\n", ""},
  };
  for (const DryCase& c : cases) {
    const TResult r = Run(c.args);
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(r.status, c.status) << shown << r.err;
    EXPECT_EQ(r.out, c.out) << shown;
    EXPECT_EQ(r.err, c.err) << shown;
  }
  // Values --address and --time refuse, with what they need.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--address", "256"},
                                             {"--address", "x"},
                                             {"--address="},
                                             {"--time", "2026-02-30 00:00:00"},
                                             {"--time", "2026-12-13"},
                                             {"--time", "2026-12-13T08:30:00"}}) {
    std::vector<std::string> all = {"-n", "-m", kFramed};
    all.insert(all.end(), args.begin(), args.end());
    const TResult r = Run(all);
    EXPECT_EQ(r.status, 2) << args[0] << " " << args.back();
    EXPECT_NE(r.err.find(args[0].substr(0, 6) == "--time" ? "YYYY-MM-DD hh:mm:ss" : "0 to 255"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(Ledsend, GbkTerminalPassesTextUnconverted) {
  for (std::string& entry : env_) {
    if (entry.rfind("LC_CTYPE=", 0) == 0) entry = "LC_CTYPE=zh_CN.GBK";
  }
  TResult r = Run({"-n", "-m", kPanel, "-1", "\xba\xba", "h1"});
  EXPECT_EQ(r.out, "write: ba ba 20 20 20 20 20 20\nsleep: 30\n");
  r = Run({"-n", "-m", kNoDemo, "--demo", "1"});
  EXPECT_EQ(r.err,
            "\xb4\xed\xce\xf3: "
            "\xd1\xdd\xca\xbe\xc4\xda\xc8\xdd\xc3\xbb\xd3\xd0\xb6\xa8\xd2\xe5\xa3\xa1\n");
}

TEST_F(Ledsend, UsageErrorsExitWithTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"-x"},
      {"--nope"},
      {"-n", "-m", dir_ + "/missing.ini"},
      {"-n", "-m", kPanel, "-c", "NoSuchKey"},
      {"-n", "-m", kPanel, "-c", "Clear", "1,2"},
      {"-n", "-m", kPanel, "--demo", "x"},
      {"-n", "-m", kPanel, "1", "2"},
      {"-m"},
  };
  for (const auto& args : cases) {
    const TResult r = Run(args);
    EXPECT_EQ(r.status, 2) << args[0] << " " << (args.size() > 1 ? args.back() : "");
    EXPECT_NE(r.err.find("ledsend: "), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(Run({"--help"}).status, 0);
  EXPECT_EQ(Run({"--version"}).out.rfind("ledsend ", 0), 0u);

  // A setting that is no number is a usage error that names the option, before any port is
  // looked at; so is a demonstration beyond its stated limit.
  const std::vector<std::pair<std::vector<std::string>, std::string>> named = {
      {{"-m", kPanel, "-b", "abc"}, "ledsend: --baud needs a speed in bit/s"},
      {{"-m", kPanel, "--baud=9600x"}, "ledsend: --baud needs a speed in bit/s"},
      {{"-m", kPanel, "--data-bits", "x"}, "ledsend: --data-bits needs a number"},
      {{"-m", kPanel, "--stop-bits", "foo"}, "ledsend: --stop-bits needs 1, 1.5 or 2"},
      {{"-m", kPanel, "--demo", "1000000000"}, "ledsend: --demo needs a number of passes from 0"},
  };
  for (const auto& [args, message] : named) {
    const TResult r = Run(args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_EQ(r.err.rfind(message, 0), 0u) << r.err;
  }
  EXPECT_NE(Run({"--help"}).out.find("999999999"), std::string::npos);
}

// A command value that fills the model reader's 2047 bytes may have been cut: it is refused with
// the file, section, key and limit named, and nothing is written. One byte less is sent.
TEST_F(Ledsend, CommandsThatFillTheModelReadAreRefused) {
  // 2,100 bytes ending in a pause and a CR, as the cut once sent half of them.
  std::string longCommand;
  while (longCommand.size() < 2080) longCommand += "65,";
  longCommand += "SLEEP(100),13";
  const std::string fits = "66" + std::string(2044, ',');  // 2,046 bytes: sends "B"
  const std::string model = dir_ + "/long.ini";
  {
    std::ofstream out(model, std::ios::binary);
    out << "[BasicParameters]\nBtnSndCmd=" << longCommand << "\n[CustomCmd]\nLong=" << longCommand
        << "\nFits=" << fits << "\n[AutoDemo]\nA=65\nB=" << longCommand << "\n";
  }
  const struct {
    std::vector<std::string> Args;
    const char* Section;
    const char* Key;
  } refused[] = {
      {{"-n", "-m", model}, "[BasicParameters]", "BtnSndCmd"},
      {{"-n", "-m", model, "-c", "Long"}, "[CustomCmd]", "Long"},
      {{"-n", "-m", model, "--demo", "1"}, "[AutoDemo]", "B"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.Key);
    const TResult r = Run(c.Args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");  // nothing written, not even the demonstration's first step
    for (const std::string& part :
         {std::string(c.Section), std::string(c.Key), model, std::string("2047")}) {
      EXPECT_NE(r.err.find(part), std::string::npos) << part << " in " << r.err;
    }
  }
  const TResult r = Run({"-n", "-m", model, "-c", "Fits"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "write: 42\nsleep: 30\n");
}

// Texts that would reach the display as "?" are refused before anything is opened; a row longer
// than the width is cut as the window's row box cuts typing, with a warning.
TEST_F(Ledsend, TextsWithoutAGbkCodeAreRefusedAndLongRowsWarned) {
  const struct {
    std::vector<std::string> Args;
    std::string Said;
  } refused[] = {
      {{"-n", "-m", kPanel, "-1", "\xC3\xB1", "h1"},
       "row 1 text: character '\xC3\xB1' (U+00F1) at byte offset 0 has no GBK code"},
      {{"-n", "-m", kPanel, "'A\xF0\x9F\x98\x80'"},
       "command: character '\xF0\x9F\x98\x80' (U+1F600) at byte offset 2 has no GBK code"},
      {{"-n", "-m", kPanel, "-2", "\x80\x81", "h2"},
       "row 2 text: byte 0x80 at offset 0 is not valid UTF-8"},
      {{"-n", "-m", kPanel, "-c",
        "Cl\xC3\xB1"
        "ar"},
       "custom key: character '\xC3\xB1' (U+00F1)"},
  };
  for (const auto& c : refused) {
    const TResult r = Run(c.Args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("ledsend: " + c.Said), std::string::npos) << r.err;
  }

  const TResult longRow = Run({"-n", "-m", kPanel, "-1", "1234567\xE4\xB8\xAD", "h1"});  // 中
  EXPECT_EQ(longRow.status, 0) << longRow.err;
  EXPECT_EQ(longRow.out, "write: 31 32 33 34 35 36 37 20\nsleep: 30\n");
  EXPECT_EQ(longRow.err,
            "ledsend: warning: row 1 text is 9 bytes, longer than the model's width of 8 bytes: "
            "only its first 7 bytes are sent\n");

  for (std::string& entry : env_) {
    if (entry.rfind("LC_CTYPE=", 0) == 0) entry = "LC_CTYPE=zh_CN.GBK";
  }
  const TResult gbk = Run({"-n", "-m", kPanel, "-1", "a\xFF", "h1"});
  EXPECT_EQ(gbk.status, 2);
  EXPECT_NE(gbk.err.find("row 1 text: byte 0xFF at offset 1 is not valid GBK"), std::string::npos)
      << gbk.err;
}

TEST_F(Ledsend, FindsTheModelsBesideItsRealPathEvenThroughASymlink) {
  // A copy of the program with no model beside it.
  fs::create_directories(dir_ + "/app");
  fs::copy_file(kLedsend, dir_ + "/app/ledsend");
  fs::permissions(dir_ + "/app/ledsend", fs::perms::owner_all);
  TResult r = Run({"-n"}, dir_ + "/app/ledsend");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "ERROR: Configuration file not found!\n");
  // With a model beside it, started through a link from another folder.
  fs::copy_file(kPanel, dir_ + "/app/panel.ini");
  fs::create_directories(dir_ + "/bin");
  fs::create_symlink("../app/ledsend", dir_ + "/bin/ledsend");
  r = Run({"-n", "-c", "Clear"}, dir_ + "/bin/ledsend");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "write: 1b 43\nsleep: 30\n");
  r = Run({"-n", "-m", "panel.ini", "-c", "Clear"}, dir_ + "/bin/ledsend");
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(Ledsend, FindsTheUsersOwnModelsAfterThoseBesideTheProgram) {
  fs::create_directories(dir_ + "/app");
  fs::copy_file(kLedsend, dir_ + "/app/ledsend");
  fs::permissions(dir_ + "/app/ledsend", fs::perms::owner_all);
  const std::string program = dir_ + "/app/ledsend";
  // $XDG_DATA_HOME/ledtest/models, and ~/.local/share/ledtest/models when XDG_DATA_HOME is unset
  // or not an absolute path.
  struct Place {
    std::string dataHome, folder;
  };
  for (const Place& place : {Place{dir_ + "/data", dir_ + "/data/ledtest/models"},
                             Place{"", dir_ + "/home/.local/share/ledtest/models"},
                             Place{"relative", dir_ + "/home/.local/share/ledtest/models"}}) {
    SCOPED_TRACE(place.folder);
    for (const std::string& change :
         {"XDG_DATA_HOME=" + place.dataHome, "HOME=" + dir_ + "/home"}) {
      const std::string name = change.substr(0, change.find('=') + 1);
      std::erase_if(env_, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
      env_.push_back(change);
    }
    fs::create_directories(place.folder);
    fs::copy_file(kPanel, place.folder + "/own.ini");
    TResult r = Run({"-n", "-c", "Clear"}, program);  // the only model there is
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "write: 1b 43\nsleep: 30\n");
    r = Run({"-n", "-m", "own.ini", "-c", "Clear"}, program);  // by its bare name
    EXPECT_EQ(r.status, 0) << r.err;
    // A model beside the program comes first.
    fs::copy_file(kNoDemo, dir_ + "/app/beside.ini");
    r = Run({"-n", "-c", "Clear"}, program);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Clear"), std::string::npos) << r.err;
    fs::remove(dir_ + "/app/beside.ini");
    fs::remove_all(dir_ + "/data");
    fs::remove_all(dir_ + "/home");
  }
}

TEST_F(Ledsend, PortThatCannotBeConfiguredOrOpenedExitsWithThree) {
  TResult r = Run({"-m", kPanel, "-p", dir_ + "/nodevice"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err.rfind("ERROR: " + dir_ + "/nodeviceport error！\n", 0), 0u) << r.err;
  // A model whose speed is no number (an option's is a usage error, above).
  const std::string abc = dir_ + "/abc.ini";
  std::ofstream(abc) << "[BasicParameters]\nBtnSndCmd=65\n[PortsConfig]\nBaudRate=abc\n";
  r = Run({"-m", abc, "-p", dir_ + "/nodevice"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "ERROR: Config error!\n");
  // No port at all: the window's "无" entry, which cannot be opened.
  r = Run({"-m", kPanel});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err.rfind("ERROR: 无port error！\n", 0), 0u) << r.err;
}

// After the port error, the system's description and what to do: the ports that exist for a
// missing device, the holder for a busy one, the group for a forbidden one, the reason for a name
// that is no serial line.
TEST_F(Ledsend, PortErrorsSayWhatHappenedAndWhatToDo) {
  PeerPty free;
  PeerPty held;
  ASSERT_GE(free.master, 0);
  ASSERT_GE(held.master, 0);
  fs::create_directories(dir_ + "/ledtest/ports");
  fs::create_symlink(free.path, dir_ + "/ledtest/ports/free");
  const int holder = open(held.path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  const std::string self = "(pid " + std::to_string(getpid()) + ")";
  const struct {
    std::string port;
    std::vector<std::string> lines;  // what the lines after the two of the message contain
  } cases[] = {
      {dir_ + "/nodevice",
       {"ledsend: No such file or directory. Unplugged? Ports found: " + dir_ +
        "/ledtest/ports/free\n"}},
      {held.path, {"ledsend: Resource temporarily unavailable. The port is held by ", self}},
      {"/dev/ptmx",
       {"ledsend: /dev/ptmx is not a serial port: it is a console or terminal of this machine.\n"}},
      {dir_, {"ledsend: " + dir_ + " is not a serial port: it is not a character device.\n"}},
      // A name of 100,000 bytes (about the most one argument may have) and one of high bytes.
      {std::string(100000, 'x'), {"ledsend: File name too long.\n"}},
      {"/dev/\x80\xff\xfe", {"ledsend: No such file or directory. Unplugged?"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    const TResult r = Run({"-m", kPanel, "-p", c.port});
    EXPECT_EQ(r.status, 3);
    // (A name that is not GBK text is shown converted, as every text of the terminal: its last
    // byte 0xFE is a lead byte that takes the "p" of "port error" with it.)
    const std::string shown = c.port.find('\x80') == std::string::npos ? c.port : "";
    EXPECT_EQ(r.err.rfind("ERROR: " + shown, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("ort error！\nledsend: Unable to open com port"), std::string::npos)
        << r.err;
    for (const std::string& part : c.lines) EXPECT_NE(r.err.find(part), std::string::npos) << r.err;
  }
  close(holder);
}

// The display goes away between two writes of a command: the second write fails with the
// message, the system's description and "Device disconnected.", and ledsend ends (status 1).
TEST_F(Ledsend, ADeviceThatVanishesDuringASendIsReportedAsDisconnected) {
  PeerPty pty;
  ASSERT_GE(pty.master, 0);
  fcntl(pty.master, F_SETFD, FD_CLOEXEC);  // ledsend must not keep the display's side open
  TProcess process(kLedsend, {"-m", kPanel, "-p", pty.path, "65,SLEEP(1000),66"}, env_, dir_,
                   "ledsend");
  // The first byte has arrived: the port is open and ledsend is in its pause. (Until ledsend
  // opens the device, the master reports a hang-up without input.)
  char first = 0;
  for (int tries = 0; tries < 1000 && first == 0; ++tries) {
    pollfd p{pty.master, POLLIN, 0};
    if (poll(&p, 1, 10) == 1 && (p.revents & POLLIN) != 0 && read(pty.master, &first, 1) == 1) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(first, 'A');
  close(pty.master);
  pty.master = -1;
  const TResult r = process.Wait();
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("error: WriteFile function failed"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("ledsend: Input/output error. Device disconnected.\n"), std::string::npos)
      << r.err;
}

// Run as an unprivileged user, a port of root's group dialout is refused with the group and the
// command that lets the user in.
TEST_F(Ledsend, PermissionDeniedNamesTheGroupAndTheRemedy) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run ledsend as another user";
  if (std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null") != 0) {
    GTEST_SKIP() << "setpriv cannot change to an unprivileged user here";
  }
  PeerPty pty;
  ASSERT_GE(pty.master, 0);
  const group* dialout = getgrnam("dialout");
  const gid_t gid = dialout != nullptr ? dialout->gr_gid : 20;
  const std::string groupName = dialout != nullptr ? "dialout" : "20";
  ASSERT_EQ(chown(pty.path.c_str(), 0, gid), 0);
  ASSERT_EQ(chmod(pty.path.c_str(), 0660), 0);
  // The unprivileged user reads the program, the model and its own folder.
  fs::permissions(dir_, fs::perms::all);
  const std::string model = dir_ + "/panel.ini";
  fs::copy_file(kPanel, model);
  fs::permissions(model, fs::perms::all);
  TProcess process(
      "/usr/bin/setpriv",
      {"--reuid=65534", "--regid=65534", "--clear-groups", kLedsend, "-m", model, "-p", pty.path},
      env_, dir_, "setpriv");
  const TResult r = process.Wait();
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("ledsend: Permission denied. The device belongs to the group " + groupName +
                       ": add yourself with \"sudo usermod -aG " + groupName +
                       " $USER\", then log out and in again.\n"),
            std::string::npos)
      << r.err;
}

// Without -p only the only port is taken; the list options say what there is.
TEST_F(Ledsend, OnlyTheOnlyPortIsTakenByDefaultAndTheListsSayWhatThereIs) {
  PeerPty peer;
  ASSERT_FALSE(peer.path.empty());
  const std::string ports = dir_ + "/ledtest/ports";
  fs::create_directories(ports);
  fs::permissions(dir_ + "/ledtest", fs::perms::owner_all);
  fs::permissions(ports, fs::perms::owner_all);
  fs::create_symlink(peer.path, ports + "/byhand");
  fs::create_directories(dir_ + "/tty/ttyUSB3/device/driver");  // a second port

  TResult r = Run({"-m", kPanel, "'x'"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "ledsend: there are 2 ports; give the one to use with -p:\n  /dev/ttyUSB3\n  " +
                       ports + "/byhand\n");
  EXPECT_EQ(peer.Unread(), 0);

  r = Run({"--list-ports"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "/dev/ttyUSB3\n" + ports + "/byhand\tvirtual port; link to " + peer.path + "\n");

  fs::remove_all(dir_ + "/tty/ttyUSB3");
  r = Run({"-m", kPanel, "'x'"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_GT(peer.Unread(), 0);

  r = Run({"--list-commands", "-m", kPanel});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "[CustomCmd]\nClear\nBad\n[AutoDemo]\nA\nB\n");
  r = Run({"--list-commands", "-m", dir_ + "/none.ini"});
  EXPECT_EQ(r.status, 2);

  // The models beside a copy of the program, by file and Name (GBK shown as UTF-8).
  fs::create_directories(dir_ + "/app");
  fs::copy_file(kLedsend, dir_ + "/app/ledsend");
  fs::permissions(dir_ + "/app/ledsend", fs::perms::owner_all);
  fs::copy_file(kPanel, dir_ + "/app/panel.ini");
  fs::copy_file(kNoDemo, dir_ + "/app/nodemo.ini");
  r = Run({"--list-models"}, dir_ + "/app/ledsend");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(dir_ + "/app/nodemo.ini\t"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(dir_ + "/app/panel.ini\t测试面板\n"), std::string::npos) << r.out;
}

// One and a half stop bits need five data bits: the port error says so.
TEST_F(Ledsend, OneAndAHalfStopBitsWithEightDataBitsSaysWhy) {
  PeerPty peer;
  ASSERT_FALSE(peer.path.empty());
  const TResult r = Run({"-m", kPanel, "-p", peer.path, "-b", "9600", "--data-bits", "8",
                         "--stop-bits", "1.5", "'x'"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("ledsend: 1.5 stop bits need 5 data bits (--data-bits 5); 8 were given\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(peer.Unread(), 0);
}

// A model's DTR= and RTS= are part of the settings the port opens with (a pseudo-terminal has no
// modem lines to show them: the open and the send go through without a word); a level other than
// 0 or 1 is refused like any other setting, before anything is opened.
TEST_F(Ledsend, ModemLineLevelsOfTheModelOpenAndBadOnesAreRefused) {
  PeerPty peer;
  ASSERT_FALSE(peer.path.empty());
  const std::string line = "[PortsConfig]\nBaudRate=9600\nByteSize=8\nStopBits=1\n";
  const std::string held = dir_ + "/held.ini";
  std::ofstream(held) << "[BasicParameters]\nBtnSndCmd=120\n" << line << "DTR=1\nRTS=1\n";
  TResult r = Run({"-m", held, "-p", peer.path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  char bytes[8] = {};
  EXPECT_EQ(read(peer.master, bytes, sizeof bytes), 1);
  EXPECT_EQ(bytes[0], 'x');
  const std::string bad = dir_ + "/bad.ini";
  std::ofstream(bad) << "[BasicParameters]\nBtnSndCmd=120\n" << line << "DTR=0\nRTS=on\n";
  r = Run({"-m", bad, "-p", peer.path});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "ERROR: Config error!\n");
  EXPECT_EQ(peer.Unread(), 0);
}

// Port names with control characters (a link named by hand with a newline or a tab) stay one port
// a line: --list-ports escapes them.
TEST_F(Ledsend, ListedPortsWithControlCharactersStayOneALine) {
  PeerPty peer;
  ASSERT_FALSE(peer.path.empty());
  const std::string ports = dir_ + "/ledtest/ports";
  fs::create_directories(ports);
  fs::permissions(dir_ + "/ledtest", fs::perms::owner_all);
  fs::permissions(ports, fs::perms::owner_all);
  fs::create_symlink(peer.path, ports + "/a\nb");
  fs::create_symlink(peer.path, ports + "/c\td\\e\x7f");
  const TResult r = Run({"--list-ports"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, ports + "/a\\nb\tvirtual port; link to " + peer.path + "\n" + ports +
                       "/c\\td\\e\\x7f\tvirtual port; link to " + peer.path + "\n");
}

// The models --list-models lists are the ones the window lists: a file that cannot be used (a
// pipe, a link to a device, a link loop, a dangling link) is left out, and -m names the real
// reason for one.
TEST_F(Ledsend, ModelsThatCannotBeUsedAreNotListedAndSayWhy) {
  const std::string app = dir_ + "/app";
  fs::create_directories(app);
  fs::copy_file(kLedsend, app + "/ledsend");
  fs::permissions(app + "/ledsend", fs::perms::owner_all);
  fs::copy_file(kPanel, app + "/panel.ini");
  ASSERT_EQ(mkfifo((app + "/pipe.ini").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", app + "/zero.ini");
  fs::create_symlink(app + "/loop2.ini", app + "/loop1.ini");
  fs::create_symlink(app + "/loop1.ini", app + "/loop2.ini");
  fs::create_symlink(app + "/gone", app + "/dangling.ini");
  TResult r = Run({"--list-models"}, app + "/ledsend");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, app + "/panel.ini\t测试面板\n");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"pipe.ini", "is a named pipe (FIFO), not a file"},
      {"zero.ini", "is a device, not a file"},
      {"loop1.ini", "its symbolic links lead in a circle"},
      {"dangling.ini", "is a symbolic link to a file that does not exist"},
  };
  for (const auto& [name, why] : cases) {
    r = Run({"-m", name, "-n"}, app + "/ledsend");
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_EQ(r.err.find("ledsend: model file " + app + "/" + name + ": " + why), 0u) << r.err;
  }
}

// An unsafe virtual ports folder is not used: ledsend says so and does not send to its links.
TEST_F(Ledsend, AVirtualPortsFolderWritableByOthersIsNotUsed) {
  PeerPty peer;
  const std::string ports = dir_ + "/ledtest/ports";
  fs::create_directories(ports);
  fs::permissions(dir_ + "/ledtest", fs::perms::owner_all);
  fs::permissions(ports, fs::perms::all);
  fs::create_symlink(peer.path, ports + "/planted");
  const TResult r = Run({"-m", kPanel, "'x'"});
  // ledsend goes on to the shared folder in /tmp; when no virtual display of this machine is
  // published there (as on a build machine), there is no port at all.
  const fs::path shared = "/tmp/ledtest-" + std::to_string(getuid()) + "/ports";
  std::error_code ignored;
  if (!fs::exists(shared, ignored) || fs::is_empty(shared, ignored)) {
    EXPECT_EQ(r.status, 3) << r.err;
  }
  EXPECT_EQ(r.err.find("planted"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("ledsend: warning: virtual ports folder refused: " + ports +
                       " is writable by group or others"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(peer.Unread(), 0);
}

// A ledsim reading a published pseudo-terminal.
class WithDisplay : public Ledsend {
 protected:
  void StartDisplay() {
    display_ = std::make_unique<TProcess>(
        kLedsim, std::vector<std::string>{"--headless", "--name", "sim"}, env_, dir_, "ledsim");
    link_ = dir_ + "/ledtest/ports/sim";
    ASSERT_TRUE(testtools::WaitForPath(link_, std::chrono::seconds(10)));
  }
  // The frames ledsim printed, once it has ended.
  std::vector<std::string> StopDisplay() {
    std::this_thread::sleep_for(
        std::chrono::milliseconds(50));  // the idle gap closes the last frame
    display_->Signal(SIGTERM);
    const TResult r = display_->Wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(link_))) << "link left behind";
    std::vector<std::string> lines;
    std::stringstream in(r.out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static std::string Hex(const std::string& line) {
    const auto at = line.find("hex=");
    const auto end = line.find(" text=");
    return line.substr(at + 4, end - at - 4);
  }
  static double GapMs(const std::string& line) {
    std::smatch m;
    const std::regex gap("gap=([0-9.]+)");
    return std::regex_search(line, m, gap) ? std::stod(m[1]) : -1;
  }

  std::unique_ptr<TProcess> display_;
  std::string link_;
};

TEST_F(WithDisplay, SendsTheBytesWithTheirPausesToTheOnlyPortByDefault) {
  StartDisplay();
  // No -p: the only port found is the virtual display.
  const TResult r = Run({"-m", kPanel, "-v", "-1", "AB", "h1,SLEEP(200),2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "write: 41 42 20 20 20 20 20 20\nsleep: 30\nsleep: 200\nwrite: 02\nsleep: 30\n");
  const auto frames = StopDisplay();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(Hex(frames[0]), "41 42 20 20 20 20 20 20");
  EXPECT_EQ(Hex(frames[1]), "02");
  // The pause happened (the write's 30 ms and 200 ms; arrival times jitter on a busy machine).
  EXPECT_GE(GapMs(frames[1]), 200.0);
}

TEST_F(WithDisplay, DemoRunsItsPassesAgainstTheDisplay) {
  StartDisplay();
  const TResult r = Run({"-m", kPanel, "-p", link_, "--demo", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto frames = StopDisplay();
  std::vector<std::string> hex;
  for (const auto& f : frames) hex.push_back(Hex(f));
  EXPECT_EQ(hex, (std::vector<std::string>{"01", "42", "01", "42"}));
}

TEST_F(WithDisplay, InterruptEndsThePauseAtOnceAndClosesThePort) {
  StartDisplay();
  TProcess sender(kLedsend, {"-m", kPanel, "-p", link_, "1,SLEEP(20000),2,SLEEP(20000),3"}, env_,
                  dir_, "sender");
  // Wait for the first frame, then interrupt during the long pause.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (display_->Output().find("#1 ") == std::string::npos &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  sender.Signal(SIGINT);
  ASSERT_TRUE(sender.WaitFor(std::chrono::seconds(5))) << "the pause did not end";
  EXPECT_EQ(sender.Wait().status, 130);
  // The port was closed: it opens again at once.
  EXPECT_EQ(Run({"-m", kPanel, "-p", link_, "9"}).status, 0);
  const auto frames = StopDisplay();
  std::vector<std::string> hex;
  for (const auto& f : frames) hex.push_back(Hex(f));
  // The interrupted command still finishes (without its waits); then the next run's byte.
  EXPECT_EQ(hex, (std::vector<std::string>{"01", "02", "03", "09"}));
}

}  // namespace

namespace {

// ---- faults from outside: bad model paths, failing outputs, signals, slow and stuck peers ----

TEST_F(Ledsend, ModelsThatCannotBeReadWholeAreRefusedWithWhatIsWrong) {
  const std::string folder = dir_ + "/models.ini";
  fs::create_directories(folder);
  const std::string fifo = dir_ + "/fifo.ini";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(dir_ + "/loop2.ini", dir_ + "/loop1.ini");
  fs::create_symlink(dir_ + "/loop1.ini", dir_ + "/loop2.ini");
  // Past the reader's 16 MiB: a command after the limit would silently become the default.
  const std::string big = dir_ + "/big.ini";
  {
    std::ofstream out(big, std::ios::binary);
    out << "[BasicParameters]\n" << std::string(16 << 20, ';') << "\nBtnSndCmd=1\n";
  }
  const std::string unreadable = dir_ + "/unreadable.ini";
  fs::copy_file(kPanel, unreadable);
  fs::permissions(unreadable, fs::perms::none);
  struct Case {
    std::string model;
    std::string says;
  };
  std::vector<Case> cases = {
      {"", "ledsend: --model needs a file name; an empty one was given\n"},
      {"/dev/zero", "ledsend: model file /dev/zero: is a device, not a file\n"},
      {folder, "ledsend: model file " + folder + ": is a folder, not a file\n"},
      {fifo, "ledsend: model file " + fifo + ": is a named pipe (FIFO), not a file\n"},
      {dir_ + "/loop1.ini",
       "ledsend: model file " + dir_ + "/loop1.ini: its symbolic links lead in a circle\n"},
      {big,
       "ledsend: model file " + big + ": is larger than 16 MiB, the most a model file may have\n"},
      {kPanel + "/x.ini", "ledsend: model file " + kPanel +
                              "/x.ini: a part of the path before the file name is not a folder\n"},
      {dir_ + "/missing.ini", "ledsend: model file " + dir_ + "/missing.ini: does not exist\n"},
  };
  // Root reads every file whatever its permissions.
  if (geteuid() != 0) {
    cases.push_back({unreadable, "ledsend: model file " + unreadable +
                                     ": cannot be read: Permission denied\n"});
  }
  for (const Case& c : cases) {
    const TResult r = Run({"-n", "-m", c.model});
    EXPECT_EQ(r.status, 2) << c.model;
    EXPECT_EQ(r.out, "") << c.model;
    EXPECT_EQ(r.err, c.says + "Try 'ledsend --help' for more information.\n");
  }
}

TEST_F(Ledsend, ADryRunWhoseOutputCannotBeWrittenFails) {
  const auto to = [](const char* device) {
    return [device](posix_spawn_file_actions_t* a) {
      posix_spawn_file_actions_addopen(a, 1, device, O_WRONLY, 0);
      posix_spawn_file_actions_addopen(a, 2, "/dev/null", O_WRONLY, 0);
    };
  };
  EXPECT_EQ(RunWithStreams({"-n", "-m", kPanel}, to("/dev/null")), 0);
  EXPECT_EQ(RunWithStreams({"-n", "-m", kPanel}, to("/dev/full")), 1);
  EXPECT_EQ(RunWithStreams({"-n", "-m", kPanel},
                           [](posix_spawn_file_actions_t* a) {
                             posix_spawn_file_actions_addclose(a, 1);
                             posix_spawn_file_actions_addopen(a, 2, "/dev/null", O_WRONLY, 0);
                           }),
            1);
}

TEST_F(Ledsend, AnEmptyDemonstrationStepEndsTheDemonstrationAfterOneMessage) {
  TProcess sender(kLedsend, {"-n", "-m", kEmptyDemo, "--demo", "0"}, env_, dir_, "sender");
  ASSERT_TRUE(sender.WaitFor(std::chrono::seconds(10))) << "the demonstration did not end";
  const TResult r = sender.Wait();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ERROR: Command is null!\n");
}

TEST_F(Ledsend, ADamagedCatalogueIsReportedOnceAndTheTextsStayUntranslated) {
  fs::create_directories(dir_ + "/app/locale/zh_CN/LC_MESSAGES");
  fs::copy_file(kLedsend, dir_ + "/app/ledsend");
  fs::permissions(dir_ + "/app/ledsend", fs::perms::owner_all);
  fs::copy_file(kPanel, dir_ + "/app/panel.ini");
  const std::string catalogue = dir_ + "/app/locale/zh_CN/LC_MESSAGES/default.mo";
  {
    std::ofstream out(catalogue, std::ios::binary);
    for (int i = 0; i < 1000; ++i) out << static_cast<char>((i * 7919) % 251);
  }
  for (std::string& entry : env_) {
    if (entry.rfind("LANG=", 0) == 0) entry = "LANG=zh_CN.UTF-8";
  }
  TResult r = Run({"-n", "-c", "Clear"}, dir_ + "/app/ledsend");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "write: 1b 43\nsleep: 30\n");
  EXPECT_EQ(r.err, "ledsend: This file is not a valid GNU gettext mo file: " + catalogue +
                       ". Messages stay untranslated.\n");
  // An error later on still gives its message, untranslated.
  r = Run({"-n", "-c", "Bad"}, dir_ + "/app/ledsend");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ERROR: Command is error:1B\n"), std::string::npos) << r.err;
}

TEST_F(Ledsend, ASignalEndsAWriteThatThePeerDoesNotTake) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    PeerPty peer;  // never read: the write blocks once the pseudo-terminal's buffers are full
    ASSERT_FALSE(peer.path.empty());
    TProcess sender(kLedsend, {"-m", kPanel, "-p", peer.path, "'" + std::string(100000, 'x') + "'"},
                    env_, dir_, "sender");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (peer.Unread() == 0 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    sender.Signal(signal);
    ASSERT_TRUE(sender.WaitFor(std::chrono::seconds(5))) << "the write was not aborted";
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // The time it took is printed; the bound above is only against a hang.
    EXPECT_EQ(sender.Wait().status, 128 + signal) << "ended " << took.count() << " ms after";
    std::printf("signal %d ended the blocked write in %lld ms\n", signal,
                static_cast<long long>(took.count()));
    // The port was closed: it opens again and takes a byte.
    EXPECT_EQ(Run({"-m", kPanel, "-p", peer.path, "9"}).status, 0);
  }
}

// A peer that reads a few bytes at a time, counting them.
class SlowPeer {
 public:
  SlowPeer() {
    reader_ = std::thread([this] {
      while (!stop_) {
        char buffer[7];
        const ssize_t n = read(pty_.master, buffer, sizeof buffer);
        if (n > 0) {
          std::lock_guard lock(mutex_);
          bytes_.append(buffer, static_cast<std::size_t>(n));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~SlowPeer() {
    stop_ = true;
    reader_.join();
  }
  const std::string& Path() const { return pty_.path; }
  // What arrived once count bytes did, or after the time is up.
  std::string Bytes(std::size_t count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (bytes_.size() >= count || std::chrono::steady_clock::now() > end) return bytes_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  PeerPty pty_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string bytes_;
  std::thread reader_;
};

TEST_F(Ledsend, ASlowReaderGetsEveryByteOfEverySend) {
  SlowPeer peer;
  const std::string text(3000, 't');
  for (int run = 0; run < 3; ++run) {
    const TResult r = Run({"-m", kPanel, "-p", peer.Path(), "'" + text + "'"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  EXPECT_EQ(peer.Bytes(3 * text.size()).size(), 3 * text.size());
}

TEST_F(Ledsend, AClosedErrorStreamDoesNotStopTheSend) {
  SlowPeer peer;
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  close(pipeEnds[0]);  // nobody reads the verbose lines: every write of them fails
  const int status =
      RunWithStreams({"-v", "-m", kPanel, "-p", peer.Path(), "1,SLEEP(50),'hello',13"},
                     [&](posix_spawn_file_actions_t* a) {
                       posix_spawn_file_actions_addopen(a, 1, "/dev/null", O_WRONLY, 0);
                       posix_spawn_file_actions_adddup2(a, pipeEnds[1], 2);
                     });
  close(pipeEnds[1]);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(peer.Bytes(7), "\x01hello\r");
}

}  // namespace
