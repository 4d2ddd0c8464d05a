// ledsim as a user runs it: publishing, naming, removal of its link, and both modes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--bogus"}, {"--name", "a/b"}, {"--gap", "x"}, {"--name"}}) {
    TProcess bad(kLedsim, args, env_, dir_, "bad");
    EXPECT_EQ(bad.Wait().status, 2) << args[0];
  }
}

}  // namespace
