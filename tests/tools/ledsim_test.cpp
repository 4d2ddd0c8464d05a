// ledsim as a user runs it: publishing, naming, removal of its link, and both modes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "runprogram.h"

namespace fs = std::filesystem;
using testtools::TProcess;

namespace {

const std::string kLedsim = std::string(LEDTEST_BIN_DIR) + "/ledsim";
const std::string kLedsend = std::string(LEDTEST_BIN_DIR) + "/ledsend";

class Ledsim : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = (fs::temp_directory_path() /
            ("appcore-ledsim-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name()))
               .string();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    env_ = {"XDG_RUNTIME_DIR=" + dir_, "QT_QPA_PLATFORM=offscreen"};
    ports_ = dir_ + "/ledtest/ports";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
  std::string ports_;
  std::vector<std::string> env_;
};

TEST_F(Ledsim, PicksAFreeDefaultNameReplacesStaleLinksAndRefusesALiveName) {
  fs::create_directories(ports_);
  fs::create_symlink("/dev/pts/does-not-exist", ports_ + "/ledsim");  // left by a killed run
  TProcess first(kLedsim, {"--headless"}, env_, dir_, "first");
  // The stale link is replaced by one that leads to a live device.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(ports_ + "/ledsim") && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(fs::exists(ports_ + "/ledsim"));
  TProcess second(kLedsim, {"--headless"}, env_, dir_, "second");
  ASSERT_TRUE(testtools::WaitForPath(ports_ + "/ledsim2", std::chrono::seconds(10)));

  TProcess clash(kLedsim, {"--headless", "--name", "ledsim"}, env_, dir_, "clash");
  const testtools::TResult refused = clash.Wait();
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("is in use"), std::string::npos) << refused.err;

  first.Signal(SIGINT);
  second.Signal(SIGHUP);
  EXPECT_EQ(first.Wait().status, 0);
  EXPECT_EQ(second.Wait().status, 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(ports_ + "/ledsim")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(ports_ + "/ledsim2")));
}

// A display killed with SIGKILL leaves its link and lock file; its pseudo-terminal number then
// goes to an unrelated program. Nothing may reach that program through the stale link, and the
// next display of that name takes the name over.
TEST_F(Ledsim, AKilledDisplaysLinkIsStaleRefusedByLedsendAndTakenOverByTheNext) {
  const std::string link = ports_ + "/sign";
  TProcess killed(kLedsim, {"--headless", "--name", "sign"}, env_, dir_, "killed");
  ASSERT_TRUE(testtools::WaitForPath(link, std::chrono::seconds(10)));
  const std::string device = fs::read_symlink(link).string();
  killed.Signal(SIGKILL);
  killed.Wait();
  ASSERT_TRUE(fs::is_symlink(link));
  ASSERT_TRUE(fs::exists(link + ".lock"));

  // Pseudo-terminals of another program, until one has the killed display's number.
  std::vector<std::pair<int, int>> others;
  int bystander = -1;
  for (int i = 0; i < 20 && bystander < 0; ++i) {
    int master = -1;
    int slave = -1;
    char name[128] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) break;
    others.emplace_back(master, slave);
    if (device == name) bystander = master;
  }
  const auto closeOthers = [&] {
    for (const auto& [master, slave] : others) {
      close(master);
      close(slave);
    }
  };
  if (bystander >= 0) fcntl(bystander, F_SETFL, fcntl(bystander, F_GETFL) | O_NONBLOCK);

  TProcess send(kLedsend,
                {"-p", link, "-b", "9600", "--data-bits", "8", "--stop-bits", "1", "'secret'"},
                env_, dir_, "send");
  const testtools::TResult refused = send.Wait();
  EXPECT_EQ(refused.status, 3);
  EXPECT_NE(refused.err.find("stale link"), std::string::npos) << refused.err;
  if (bystander >= 0) {
    char buf[64];
    EXPECT_LT(read(bystander, buf, sizeof buf), 1) << "bytes reached the unrelated program";
  }
  TProcess listing(kLedsend, {"--list-ports"}, env_, dir_, "list");
  const testtools::TResult listed = listing.Wait();
  EXPECT_EQ(listed.out.find(link), std::string::npos) << listed.out;

  TProcess next(kLedsim, {"--headless", "--name", "sign", "--count", "1"}, env_, dir_, "next");
  // The next display puts its own link in place of the stale one (in one step, so the name leads
  // either to the old device or to the new one).
  const auto target = [&] {
    std::error_code missing;
    const std::string now = fs::read_symlink(link, missing).string();
    return missing ? device : now;
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (target() == device && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  closeOthers();
  ASSERT_NE(target(), device) << "the next display did not take the name";
  TProcess again(kLedsend,
                 {"-p", link, "-b", "9600", "--data-bits", "8", "--stop-bits", "1", "'hello'"},
                 env_, dir_, "again");
  EXPECT_EQ(again.Wait().status, 0);
  const testtools::TResult took = next.Wait();
  EXPECT_EQ(took.status, 0) << took.err;
  EXPECT_NE(took.out.find("#1 t="), std::string::npos) << took.out;
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_FALSE(fs::exists(link + ".lock"));
}

// A stale link is replaced in one step (a rename over it): the folder never loses the name, so no
// port list taken meanwhile misses the display.
TEST_F(Ledsim, AStaleLinkIsReplacedWithoutAMomentWithoutIt) {
  fs::create_directories(ports_);
  const std::string link = ports_ + "/sign";
  fs::create_symlink("/dev/pts/does-not-exist", link);
  std::ofstream(link + ".lock") << "";  // its display has ended: the lock file is free
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(
      inotify_add_watch(watch, ports_.c_str(), IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE),
      0);
  TProcess display(kLedsim, {"--headless", "--name", "sign"}, env_, dir_, "display");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (fs::read_symlink(link).string() == "/dev/pts/does-not-exist" &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(fs::is_character_file(link)) << "the stale link was not replaced";
  std::vector<std::string> events;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      const std::string name = event->len > 0 ? event->name : "";
      if (name == "sign" && (event->mask & (IN_DELETE | IN_MOVED_FROM)) != 0) {
        events.push_back("sign removed");
      }
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  close(watch);
  EXPECT_TRUE(events.empty()) << "the name was missing for a moment";
  display.Signal(SIGTERM);
  EXPECT_EQ(display.Wait().status, 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

// Junk in the ports folder where a lock file or a link goes (a pipe named like a lock, a folder
// named like a link) is named, left alone, and the next free name is taken.
TEST_F(Ledsim, JunkWhereALinkOrLockGoesIsNamedAndTheNextNameTaken) {
  fs::create_directories(ports_);
  fs::permissions(dir_ + "/ledtest", fs::perms::owner_all);
  fs::permissions(ports_, fs::perms::owner_all);
  ASSERT_EQ(mkfifo((ports_ + "/ledsim.lock").c_str(), 0600), 0);
  fs::create_directories(ports_ + "/ledsim2");
  TProcess display(kLedsim, {"--headless"}, env_, dir_, "junk");
  ASSERT_TRUE(testtools::WaitForPath(ports_ + "/ledsim3", std::chrono::seconds(10)));
  display.Signal(SIGTERM);
  const testtools::TResult r = display.Wait();
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("ledsim: " + ports_ +
                       "/ledsim.lock is a named pipe, not a lock file: the name is skipped\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("ledsim: " + ports_ +
                       "/ledsim2 is a folder, not a link: the name is "
                       "skipped\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_fifo(ports_ + "/ledsim.lock"));
  EXPECT_TRUE(fs::is_directory(ports_ + "/ledsim2"));

  TProcess named(kLedsim, {"--headless", "--name", "ledsim"}, env_, dir_, "named");
  const testtools::TResult refused = named.Wait();
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "ledsim: " + ports_ +
                             "/ledsim.lock is a named pipe, not a lock file: remove it or pick "
                             "another --name\n");
}

TEST_F(Ledsim, WindowModeReceivesAndRemovesItsLinkOnTerminate) {
  TProcess display(kLedsim, {"--name", "win"}, env_, dir_, "window");
  ASSERT_TRUE(testtools::WaitForPath(ports_ + "/win", std::chrono::seconds(10)));
  TProcess send(
      kLedsend,
      {"-p", ports_ + "/win", "-b", "9600", "--data-bits", "8", "--stop-bits", "1", "'hello'"},
      env_, dir_, "send");
  EXPECT_EQ(send.Wait().status, 0);
  display.Signal(SIGTERM);
  EXPECT_EQ(display.Wait().status, 0);
  EXPECT_FALSE(fs::exists(fs::symlink_status(ports_ + "/win")));
}

TEST_F(Ledsim, HeadlessCountEndsAfterThatManyFramesAndBadOptionsAreRefused) {
  TProcess display(kLedsim, {"--headless", "--name", "n2", "--count", "2", "--gap", "5"}, env_,
                   dir_, "count");
  ASSERT_TRUE(testtools::WaitForPath(ports_ + "/n2", std::chrono::seconds(10)));
  TProcess send(kLedsend,
                {"-p", ports_ + "/n2", "-b", "9600", "--data-bits", "8", "--stop-bits", "1",
                 "1,SLEEP(20),2,SLEEP(20),3"},
                env_, dir_, "send");
  send.Wait();
  ASSERT_TRUE(display.WaitFor(std::chrono::seconds(10)));
  const testtools::TResult r = display.Wait();
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("#1 t="), std::string::npos);
  EXPECT_NE(r.out.find("#2 t="), std::string::npos);
  EXPECT_EQ(r.out.find("#3 t="), std::string::npos);

  const std::string badProtocol = dir_ + "/protocol.ini";
  const std::string badAddress = dir_ + "/address.ini";
  std::ofstream(badProtocol) << "[BasicParameters]\nProtocol=Modbus\n";
  std::ofstream(badAddress) << "[BasicParameters]\nAddress=300\n";
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--bogus"},
                                             {"--name", "a/b"},
                                             {"--name", "sign.lock"},
                                             {"--name", "a\nb"},
                                             {"--name", "a\tb"},
                                             {"--name", "a\x7f"},
                                             {"--name", "\x01sign"},
                                             {"--gap", "x"},
                                             {"--name"},
                                             {"--baud", "fast"},
                                             {"--baud", "0"},
                                             {"--address", "0"},
                                             {"--address", "256"},
                                             {"--format", "9N1"},
                                             {"--model", "/no/such/model.ini"},
                                             {"--model", badProtocol},
                                             {"--model", badAddress}}) {
    TProcess bad(kLedsim, args, env_, dir_, "bad");
    const testtools::TResult refused = bad.Wait();
    EXPECT_EQ(refused.status, 2) << args.back();
    EXPECT_EQ(refused.err.rfind("ledsim: ", 0), 0u) << refused.err;
  }
  // A model that is no file says what it is.
  for (const auto& [model, what] : std::vector<std::pair<std::string, std::string>>{
           {dir_, "is a folder, not a file"}, {"/dev/null", "is a device, not a file"}}) {
    TProcess bad(kLedsim, {"--model", model}, env_, dir_, "bad");
    const testtools::TResult refused = bad.Wait();
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, "ledsim: model file " + model + ": " + what + "\n");
  }
}

// What ledsim --headless --sign printed: per frame, the notes and the row lines after its line.
struct TSignFrame {
  std::string Line;
  std::vector<std::string> Notes;
  std::vector<std::string> Rows;
  std::string Clock;  // "2026-12-13 08:30:00 Sun" once set
};

std::vector<TSignFrame> SignFrames(const std::string& out) {
  std::vector<TSignFrame> frames;
  std::size_t from = 0;
  for (std::size_t end; (end = out.find('\n', from)) != std::string::npos; from = end + 1) {
    const std::string line = out.substr(from, end - from);
    if (line.rfind('#', 0) == 0) {
      frames.push_back({line, {}, {}});
    } else if (!frames.empty() && line.rfind("note: ", 0) == 0) {
      frames.back().Notes.push_back(line.substr(6));
    } else if (!frames.empty() && line.rfind("row ", 0) == 0) {
      frames.back().Rows.push_back(line);
    } else if (!frames.empty() && line.rfind("clock: ", 0) == 0) {
      frames.back().Clock = line.substr(7);
    }
  }
  return frames;
}

class LedsimSign : public Ledsim {
 protected:
  // Starts ledsim --headless --sign with the extra arguments, ending after `frames` frames.
  void Start(const std::vector<std::string>& args, int frames) {
    std::vector<std::string> all = {"--headless", "--sign",  "--name",
                                    "sign",       "--count", std::to_string(frames)};
    all.insert(all.end(), args.begin(), args.end());
    display_ = std::make_unique<TProcess>(kLedsim, all, env_, dir_, "sign");
    ASSERT_TRUE(testtools::WaitForPath(ports_ + "/sign", std::chrono::seconds(10)));
  }
  // ledsend with the model, to the sign's port, at the given speed; status: what ledsend should
  // end with (a model with answers: 4 for a frame the sign refused, 5 for one it did not answer).
  void Send(const std::string& model, const std::string& baud, const std::vector<std::string>& args,
            int status = 0) {
    std::vector<std::string> all = {"-m", model, "-p", ports_ + "/sign", "-b", baud};
    all.insert(all.end(), args.begin(), args.end());
    TProcess send(kLedsend, all, env_, dir_, "send");
    const testtools::TResult r = send.Wait();
    EXPECT_EQ(r.status, status) << r.err;
  }
  // Waits until ledsim has printed `count` frame lines (a sender's bytes may still be on a paced
  // line when the sender has already closed the port).
  void WaitForFrames(std::size_t count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (SignFrames(display_->Output()).size() < count &&
           std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  std::vector<TSignFrame> Finish() {
    if (!display_->WaitFor(std::chrono::seconds(20))) {
      ADD_FAILURE() << "ledsim did not end after its frames";
      display_->Signal(SIGTERM);
    }
    const testtools::TResult r = display_->Wait();
    EXPECT_EQ(r.status, 0) << r.err;
    return SignFrames(r.out);
  }
  std::unique_ptr<TProcess> display_;
};

const std::string kWelcome = "\xE6\xAC\xA2\xE8\xBF\x8E\xE5\x85\x89\xE4\xB8\xB4";  // 欢迎光临
const std::string kHello = "\xE4\xBD\xA0\xE5\xA5\xBD";                            // 你好

TEST_F(LedsimSign, TheFourRowSignKeepsEveryRowThroughUpdatesAndClears) {
  Start({"--model", "sign4.ini"}, 4);
  Send("sign4.ini", "9600", {});                                  // Send Content
  Send("sign4.ini", "9600", {"-c", "Row 1 only", "-1", kHello});  // a one-row update
  Send("sign4.ini", "9600", {"-c", "Clear"});
  Send("sign4.ini", "9600", {"-c", "Brightness"});
  const std::vector<TSignFrame> frames = Finish();
  ASSERT_EQ(frames.size(), 4u);
  const std::vector<std::string> content = {
      "row A: " + kWelcome, "row B: Welcome",
      "row C: \xE4\xB8\xB2\xE5\x8F\xA3\xE5\xB1\x8F\xE6\xB5\x8B\xE8\xAF\x95",  // 串口屏测试
      "row D: LED TEST 123"};
  EXPECT_EQ(frames[0].Rows, content);
  std::vector<std::string> updated = content;
  updated[0] = "row A: " + kHello;
  EXPECT_EQ(frames[1].Rows, updated);
  const std::vector<std::string> blank = {"row A:", "row B:", "row C:", "row D:"};
  EXPECT_EQ(frames[2].Rows, blank);
  EXPECT_EQ(frames[3].Rows, blank);  // brightness changes no text
  for (const TSignFrame& frame : frames) EXPECT_TRUE(frame.Notes.empty()) << frame.Line;
}

TEST_F(LedsimSign, TheSevenSegmentDemonstrationAndBytesTheSignIgnores) {
  Start({"--model", "seg7.ini"}, 9);
  Send("seg7.ini", "9600", {"--demo", "1"});
  Send("seg7.ini", "9600", {"27,81,66,'1',13,27,66,255,'AB',27"});
  Send("seg7.ini", "9600", {"-1", "-12.5E"});
  const std::vector<TSignFrame> frames = Finish();
  ASSERT_EQ(frames.size(), 9u);
  const char* shown[] = {"row A: 00000001", "row A: 00000012", "row A: 00000123", "row A: 88888888",
                         "row A:",          "row A: 88888888", "row A: 12345678"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(frames[i].Rows, std::vector<std::string>{shown[i]}) << "demo frame " << i;
  }
  // Row B on a one-row display, brightness 255, stray bytes, ESC at the end: all ignored.
  EXPECT_EQ(frames[7].Rows, std::vector<std::string>{"row A: 12345678"});
  EXPECT_EQ(frames[7].Notes,
            (std::vector<std::string>{"ignored 1b 51 42 31 0d: row B: the sign has only row A",
                                      "ignored 1b 42 ff: brightness 255: levels are 0-15",
                                      "ignored 41 42: not a command",
                                      "ignored 1b: ESC at the end of the frame"}));
  // Segments show digits, "-" and the point; the letter is a blank digit.
  EXPECT_EQ(frames[8].Rows, std::vector<std::string>{"row A: -12.5"});
}

// Frames written out as numbers: STX, address, length, command and data, CRC-16/MODBUS, ETX.
TEST_F(LedsimSign, AFramedSignTakesItsOwnAndEverySignsFramesAndShowsTheClockItWasGiven) {
  Start({"--address", "7"}, 3);
  Send("sign4.ini", "9600", {"2,7,7,0,81,65,'hello',122,13,3"});         // row A, to sign 7
  Send("sign4.ini", "9600", {"2,0,8,0,84,38,18,19,8,48,0,0,64,221,3"});  // clock, to all
  Send("sign4.ini", "9600", {"2,1,3,0,81,66,120,36,153,3"});             // row B, to sign 1
  const std::vector<TSignFrame> frames = Finish();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].Rows, std::vector<std::string>{"row A: hello"});
  EXPECT_TRUE(frames[0].Notes.empty());
  EXPECT_EQ(frames[0].Clock, "");
  EXPECT_TRUE(frames[1].Notes.empty());
  EXPECT_EQ(frames[1].Clock, "2026-12-13 08:30:00 Sun");
  EXPECT_EQ(frames[2].Notes, std::vector<std::string>{
                                 "ignored 02 01 03 00 51 42 78 24 99 03: address 1, sign is 7"});
  EXPECT_EQ(frames[2].Rows, std::vector<std::string>{"row A: hello"});
  EXPECT_EQ(frames[2].Clock, "2026-12-13 08:30:00 Sun");
}

// The bytes ledsend would write for the arguments, as a command string of decimal numbers.
std::string DryRunNumbers(const std::vector<std::string>& args) {
  TProcess dry(kLedsend, args, {}, fs::temp_directory_path().string(), "dry");
  const testtools::TResult r = dry.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  const std::size_t from = r.out.find("write: ");
  const std::size_t end = r.out.find('\n', from);
  if (from == std::string::npos || end == std::string::npos) return {};
  std::string numbers;
  for (std::size_t at = from + 7; at + 1 < end; at += 3) {
    if (!numbers.empty()) numbers += ',';
    numbers += std::to_string(std::stoi(r.out.substr(at, 2), nullptr, 16));
  }
  return numbers;
}

// The framed sample's every command is a frame that ledsim checks: Send Content sets the four
// rows frame by frame; a changed byte, another sign's address refuse a frame; address 0 is taken.
// The sign's answers reach ledsend: a NAK for the changed byte, silence for the other address and
// for address 0 (taken by every sign, answered by none).
TEST_F(LedsimSign, TheFramedSampleDrivesAFramedSignWhoseChecksHold) {
  Start({"--model", "framed4.ini"}, 8);
  Send("framed4.ini", "9600", {});  // Send Content: four frames, four writes
  // Row A's frame with one changed byte (the first byte of its text): the CRC no longer fits.
  std::string row =
      DryRunNumbers({"--dry-run", "-m", "framed4.ini", "-c", "Row 1 only", "-1", kHello});
  const std::size_t lead = row.find(",196,227,");  // 0xC4 0xE3, "你" in GBK
  ASSERT_NE(lead, std::string::npos) << row;
  row.replace(lead, 9, ",190,227,");
  Send("framed4.ini", "9600", {row}, 4);
  Send("framed4.ini", "9600", {"--address", "7", "-c", "Clear"}, 5);
  Send("framed4.ini", "9600", {"-c", "Row 1 to every sign", "-1", kHello}, 5);
  Send("framed4.ini", "9600", {"-c", "Set clock", "--time", "2026-12-13 08:30:00"});
  const std::vector<TSignFrame> frames = Finish();
  ASSERT_EQ(frames.size(), 8u);
  const std::vector<std::string> content = {"row A: " + kWelcome, "row B: Framed sign",
                                            "row C: "
                                            "\xE5\x9C\xB0\xE5\x9D\x80\xE6\xA0\xA1\xE9\xAA\x8C\xE9"
                                            "\x80\x9A\xE8\xBF\x87",  // 地址校验通过
                                            "row D: CRC16 OK"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(frames[i].Notes.empty()) << frames[i].Line;
    EXPECT_EQ(frames[i].Rows[i], content[i]) << "frame " << i;
  }
  EXPECT_EQ(frames[3].Rows, content);
  ASSERT_EQ(frames[4].Notes.size(), 1u);
  EXPECT_NE(frames[4].Notes[0].find(": CRC 0x"), std::string::npos) << frames[4].Notes[0];
  EXPECT_NE(frames[4].Notes[0].find(", expected 0x"), std::string::npos) << frames[4].Notes[0];
  EXPECT_EQ(frames[4].Rows, content);
  EXPECT_EQ(frames[5].Notes,
            std::vector<std::string>{"ignored 02 07 01 00 43 11 61 03: address 7, sign is 1"});
  EXPECT_EQ(frames[5].Rows, content);
  std::vector<std::string> everySign = content;
  everySign[0] = "row A: " + kHello;
  EXPECT_TRUE(frames[6].Notes.empty()) << frames[6].Line;
  EXPECT_NE(frames[6].Line.find("hex=02 00 12 00 51 41 c4 e3 ba c3 20"), std::string::npos)
      << frames[6].Line;
  EXPECT_EQ(frames[6].Rows, everySign);
  EXPECT_TRUE(frames[7].Notes.empty()) << frames[7].Line;
  EXPECT_NE(frames[7].Line.find("hex=02 01 08 00 54 26 12 13 08 30 00 00"), std::string::npos)
      << frames[7].Line;
  EXPECT_EQ(frames[7].Clock, "2026-12-13 08:30:00 Sun");
  EXPECT_EQ(frames[7].Rows, everySign);
}

TEST_F(LedsimSign, ASignSetToALineSpeedTakesItsTimeAndShowsGarbageForAnotherSpeed) {
  Start({"--model", "sign4.ini", "--baud", "9600"}, 3);
  const auto before = std::chrono::steady_clock::now();
  Send("sign4.ini", "9600", {"'" + std::string(960, 'x') + "'"});
  WaitForFrames(1);
  // 960 bytes of ten bits each at 9600 bit/s: about a second on the line.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(800));

  Send("sign4.ini", "19200", {});
  WaitForFrames(2);
  Send("sign4.ini", "9600", {});
  const std::vector<TSignFrame> frames = Finish();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_NE(frames[0].Line.find(" len=960 "), std::string::npos) << frames[0].Line;
  ASSERT_EQ(frames[1].Notes.size(), 1u);
  EXPECT_EQ(frames[1].Notes[0], "sender 19200 8N1, sign 9600 8N1: the sign cannot read the bytes");
  ASSERT_EQ(frames[1].Rows.size(), 4u);
  EXPECT_NE(frames[1].Rows[0], "row A: " + kWelcome);
  EXPECT_NE(frames[1].Rows[0], "row A:");  // garbage, not a dark sign
  EXPECT_TRUE(frames[2].Notes.empty());
  EXPECT_EQ(frames[2].Rows[0], "row A: " + kWelcome);
}

// A sender that never pauses: its bytes are cut into frames of the size bound, and every frame is
// printed and read by the sign, the one that reached the bound included.
TEST_F(LedsimSign, AWriteBeyondTheFrameBoundLosesNoFrameAndNoRow) {
  const auto writeAll = [&](const std::string& bytes) {
    const int fd = open((ports_ + "/sign").c_str(), O_WRONLY | O_NOCTTY);
    ASSERT_GE(fd, 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<std::size_t>(n);
    }
    close(fd);
  };
  const auto frameLength = [](const TSignFrame& frame) {
    const std::size_t at = frame.Line.find(" len=");
    return at == std::string::npos ? 0 : std::stoul(frame.Line.substr(at + 5));
  };
  // Three rows, 60,000 blanks apart, in one write: the bound falls between the second and third.
  Start({}, 1000);
  const std::string blanks(60000, ' ');
  writeAll("\x1bQAone\r" + blanks + "\x1bQBtwo\r" + blanks + "\x1bQCthree\r");
  WaitForFrames(2);
  display_->Signal(SIGTERM);
  std::vector<TSignFrame> frames = Finish();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frameLength(frames[0]), 65536u);
  EXPECT_EQ(frames[0].Rows, (std::vector<std::string>{"row A: one", "row B: two"}));
  EXPECT_EQ(frames[1].Rows, (std::vector<std::string>{"row A: one", "row B: two", "row C: three"}));

  // 10 MB: every frame is printed in order, none longer than the bound, and the lengths add up.
  Start({"--gap", "200"}, 100000);
  const std::size_t total = 10 * 1000 * 1000;
  writeAll(std::string(total, 'x'));
  WaitForFrames((total + 65535) / 65536);
  display_->Signal(SIGTERM);
  frames = Finish();
  std::size_t sum = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].Line.rfind("#" + std::to_string(i + 1) + " t=", 0), 0u)
        << "frame " << i + 1 << " is missing";
    EXPECT_LE(frameLength(frames[i]), 65536u);
    sum += frameLength(frames[i]);
  }
  EXPECT_EQ(sum, total);
  EXPECT_GE(frames.size(), (total + 65535) / 65536);
}

}  // namespace
