// The port list's change notices: the virtual ports folder through inotify, devices through an
// injected monitor standing in for udev's.
#include "app/portwatch.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/virtuallinks.h"
#include "tests/doubles/injecteddevicemonitor.h"

namespace fs = std::filesystem;

namespace {

bool Readable(const TPortWatch& watch, int timeoutMs = 0) {
  std::vector<pollfd> fds;
  for (const int fd : watch.Fds()) fds.push_back({fd, POLLIN, 0});
  return poll(fds.data(), fds.size(), timeoutMs) > 0;
}

class PortWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("portwatch-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string Folder() const { return (root_ / "ports").string(); }
  fs::path root_;
};

TEST_F(PortWatch, LinksAndLockReleasesInTheFolderAreChangesLooksAreNot) {
  fs::create_directories(Folder());
  TPortWatch watch(Folder(), nullptr);
  ASSERT_TRUE(watch.WatchingFolder());
  EXPECT_FALSE(watch.Drain());

  fs::create_symlink("/dev/null", Folder() + "/sim");
  ASSERT_TRUE(Readable(watch, 1000));
  EXPECT_TRUE(watch.Drain());
  EXPECT_FALSE(watch.Drain());

  {
    TLinkLock lock;
    ASSERT_EQ(lock.Take(Folder() + "/sim"), TLinkLock::TResult::Taken);
    // A lock file alone lists nothing: its creation is no change (a display publishing its link
    // shows at once with the link, not a settling time later).
    EXPECT_FALSE(watch.Drain());
    // Looking at a link's state (as every listing does) is no change: no endless refresh.
    EXPECT_EQ(VirtualLinkState(Folder() + "/sim"), TLinkState::Live);
    EXPECT_FALSE(Readable(watch, 100));
  }
  EXPECT_TRUE(watch.Drain());  // closed and removed: its display has ended

  fs::remove(Folder() + "/sim");
  ASSERT_TRUE(Readable(watch, 1000));
  EXPECT_TRUE(watch.Drain());
}

// A display killed with SIGKILL removes nothing; the end of its lock is what the watch sees.
TEST_F(PortWatch, TheDeathOfALockHolderIsAChange) {
  fs::create_directories(Folder());
  const std::string link = Folder() + "/sim";
  fs::create_symlink("/dev/null", link);
  TPortWatch watch(Folder(), nullptr);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TLinkLock lock;
    const char ok = lock.Take(link) == TLinkLock::TResult::Taken ? 1 : 0;
    (void)!write(ready[1], &ok, 1);
    pause();  // until killed: nothing is removed
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(VirtualLinkState(link), TLinkState::Live);
  (void)watch.Drain();
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_TRUE(Readable(watch, 1000));
  EXPECT_TRUE(watch.Drain());
  EXPECT_EQ(VirtualLinkState(link), TLinkState::Stale);
}

TEST_F(PortWatch, AFolderThatAppearsLaterIsWatchedOnceRearmed) {
  TPortWatch watch(Folder(), nullptr);
  EXPECT_FALSE(watch.WatchingFolder());
  EXPECT_FALSE(watch.Rearm());
  fs::create_directories(Folder());
  EXPECT_TRUE(watch.Rearm());
  EXPECT_FALSE(watch.Rearm());
  fs::create_symlink("/dev/null", Folder() + "/sim");
  EXPECT_TRUE(watch.Drain());
  // The folder removed: the watch ends with a change and can be set again.
  fs::remove_all(Folder());
  EXPECT_TRUE(watch.Drain());
  EXPECT_FALSE(watch.WatchingFolder());
  fs::create_directories(Folder());
  EXPECT_TRUE(watch.Rearm());
}

TEST_F(PortWatch, DeviceEventsOfTtysAreChangesAndAStormIsTakenInBatches) {
  auto monitor = std::make_shared<devicewatch::TInjectedDeviceMonitor>();
  TPortWatch watch("", monitor);
  EXPECT_TRUE(watch.WatchingFolder());  // nothing to watch there
  EXPECT_FALSE(Readable(watch));
  monitor->Inject({"add", "usb", "1-1"});
  ASSERT_TRUE(Readable(watch));
  EXPECT_FALSE(watch.Drain());  // not a tty
  EXPECT_FALSE(Readable(watch));

  const std::size_t storm = 3 * TPortWatch::kEventBatch + 10;
  for (std::size_t i = 0; i < storm; ++i) {
    monitor->Inject({i % 2 ? "remove" : "add", "tty", "ttyUSB" + std::to_string(i)});
  }
  int rounds = 0;
  while (Readable(watch) && rounds < 100) {
    EXPECT_TRUE(watch.Drain());
    ++rounds;
  }
  EXPECT_EQ(rounds, 4);
  EXPECT_FALSE(watch.Drain());
}

}  // namespace
