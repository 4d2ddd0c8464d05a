// The component on real pseudo-terminals: it opens the slave side by its path like any serial
// device; the test plays the peer on the master side (and, in one test, pyserial through socat
// does). Checks bytes on the wire, speeds and settings read back from the device, exclusive
// opening, events, purging, timeouts, and faults: a vanished device, a close during a blocked
// write, bad device names, descriptor and thread leaks over many open/close cycles.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "serial/CPort.h"
#include "support/mainthread.h"
#include "tests/doubles/threadwakeups.h"

// The kernel's termios2 record, to read back any speed (its header clashes with <termios.h>).
struct termios2 {
  // The fields must match the kernel's record in order and size, since TCGETS2 writes straight
  // into it; c_cc has 19 entries.
  tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
  cc_t c_line;
  cc_t c_cc[19];
  speed_t c_ispeed, c_ospeed;
};

namespace {

using namespace std::chrono_literals;

// Names starting with '.' are skipped, so "." and ".." are not counted; a folder that can't be
// opened counts as 0. The descriptor opendir holds is counted on every call alike, so comparisons
// between two counts are not affected by it.
int CountEntries(const char* folder) {
  int n = 0;
  if (DIR* d = opendir(folder)) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') ++n;
    }
    closedir(d);
  }
  return n;
}

// A pseudo-terminal pair; the test keeps its own slave descriptor to read the device settings.
struct Pty {
  int master = -1;
  int slave = -1;
  std::string path;
  Pty() {
    char name[256] = {};
    // The tests can't run without a pair, so a failure aborts.
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) std::abort();
    path = name;
    termios t{};
    tcgetattr(master, &t);
    // Raw mode on the master, so the bytes the test writes and reads there are not translated.
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
    // Non-blocking, so a read after a poll wakeup with nothing to take returns at once instead of
    // hanging.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  // Reads from the master until count bytes arrived or the time is up.
  std::string Read(std::size_t count, std::chrono::milliseconds limit = 2000ms) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
      }
    }
    return got;
  }
  termios Settings() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
  // TCGETS2 gives the speed as a plain number, so a non-standard speed such as 31250 can be read
  // back, which cfgetospeed can't express.
  speed_t Speed() const {
    termios2 t{};
    ioctl(slave, TCGETS2, &t);
    return t.c_ospeed;
  }
};

struct PtyPort : ::testing::Test {
  Pty pty;
  TComPort port;
  // The main thread is bound before each test, so deliveries that are not on smNone are queued to
  // it and run by DrainUntil.
  void SetUp() override {
    mainthread::BindToCurrentThread();
    port.SetPort(pty.path);
  }
  void TearDown() override {
    // The port is closed before draining, so no new deliveries are queued while the leftovers run,
    // and only then is the thread unbound.
    port.ClosePort();
    mainthread::Drain();
    mainthread::Unbind();
  }
  // Runs queued deliveries until done() or the time is up.
  bool DrainUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 2000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The inner predicate also stops at the deadline, so draining never waits past the limit.
    mainthread::DrainUntil([&] { return done() || std::chrono::steady_clock::now() >= end; });
    return done();
  }
};

TEST_F(PtyPort, ThreeBytesArriveAsTheSameThreeBytes) {
  port.OpenPort();
  // The explicit length 3 keeps the NUL byte, so the frame is ESC, NUL and 0xFF.
  const AnsiString text("\x1b\0\xff", 3);
  EXPECT_EQ(port.WriteText(text), 3);
  EXPECT_EQ(pty.Read(3), text);
  // An empty write returns 0, and nothing shows up at the master within 50 ms.
  EXPECT_EQ(port.WriteText(""), 0);
  EXPECT_EQ(pty.Read(1, 50ms), "");
}

TEST_F(PtyPort, InitialSettingsAreRawNineSixHundredEightNoneOne) {
  port.OpenPort();
  const termios t = pty.Settings();
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_NE(t.c_cflag & CREAD, 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON | IXOFF | INPCK), 0u);
  // Line ends and control bytes pass untouched in both directions.
  EXPECT_EQ(port.WriteText("\r\n\x03\x11\x13"), 5);
  EXPECT_EQ(pty.Read(5), "\r\n\x03\x11\x13");
}

TEST_F(PtyPort, EverySpeedAndACustomOneAreReadBackFromTheDevice) {
  port.OpenPort();
  // Each of the fifteen numbered speeds in turn; BaudRateSpeed gives the number that the device
  // must report.
  for (int b = 1; b <= 15; ++b) {
    port.SetBaudRate(static_cast<TBaudRate>(b));
    EXPECT_EQ(pty.Speed(), static_cast<speed_t>(BaudRateSpeed(static_cast<TBaudRate>(b)))) << b;
  }
  port.SetCustomBaudRate(31250);
  port.SetBaudRate(brCustom);
  EXPECT_EQ(pty.Speed(), 31250u);
  // Changing the custom speed while brCustom is selected reaches the device at once.
  port.SetCustomBaudRate(9600);
  EXPECT_EQ(pty.Speed(), 9600u);
  // 9600 set as a custom speed reads back as the standard B9600 constant as well.
  EXPECT_EQ(cfgetospeed(&static_cast<const termios&>(pty.Settings())), B9600);
}

// A pseudo-terminal always reports eight data bits without parity enable; everything else of
// the line record is visible on it.
TEST_F(PtyPort, SettingsAppliedWhileOpenReachTheDeviceAtOnce) {
  port.OpenPort();
  port.SetDataBits(dbSeven);
  // Only PARODD is checked, because a pseudo-terminal reports parity enable as off.
  port.Parity().SetBits(prOdd);
  EXPECT_NE(pty.Settings().c_cflag & PARODD, 0u);
  port.Parity().SetBits(prSpace);
  // Space parity shows as CMSPAR set with PARODD clear.
  EXPECT_EQ(pty.Settings().c_cflag & (PARODD | CMSPAR), static_cast<tcflag_t>(CMSPAR));
  port.Parity().SetCheck(true);
  EXPECT_NE(pty.Settings().c_iflag & INPCK, 0u);
  port.SetStopBits(sbTwoStopBits);
  EXPECT_NE(pty.Settings().c_cflag & CSTOPB, 0u);
  port.FlowControl().SetFlowControl(fcSoftware);
  // Software flow control sets both IXON and IXOFF; the hardware case below clears both again and
  // sets CRTSCTS.
  EXPECT_EQ(pty.Settings().c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
  port.FlowControl().SetXonChar(0x01);
  EXPECT_EQ(pty.Settings().c_cc[VSTART], 0x01);
  port.FlowControl().SetFlowControl(fcHardware);
  EXPECT_NE(pty.Settings().c_cflag & CRTSCTS, 0u);
  EXPECT_EQ(pty.Settings().c_iflag & (IXON | IXOFF), 0u);
  port.SetBaudRate(br57600);
  EXPECT_EQ(pty.Speed(), 57600u);
}

TEST_F(PtyPort, RefusedStopBitCombinationsAreCodeSevenAndKeepTheDevice) {
  port.OpenPort();
  struct Case {
    TDataBits data;
    TStopBits stop;
  };
  // Each refused pair must throw code 7 with EINVAL and leave CSTOPB clear on the device.
  for (const Case c :
       {Case{dbEight, sbOne5StopBits}, Case{dbSix, sbOne5StopBits}, Case{dbFive, sbTwoStopBits}}) {
    // Stop bits go back to one before the data bits change, so each case starts from an accepted
    // pair.
    port.SetStopBits(sbOneStopBit);
    port.SetDataBits(c.data);
    try {
      port.SetStopBits(c.stop);
      ADD_FAILURE() << "accepted";
    } catch (const EComPort& e) {
      EXPECT_EQ(e.PortErrorCode, 7);
      EXPECT_EQ(e.SystemErrorCode, EINVAL);
    }
    EXPECT_EQ(pty.Settings().c_cflag & CSTOPB, 0u);
  }
  port.SetStopBits(sbOneStopBit);
  port.SetDataBits(dbFive);
  port.SetStopBits(sbOne5StopBits);  // one and a half with five data bits
  // One and a half stop bits with five data bits shows up on the device as CSTOPB.
  EXPECT_NE(pty.Settings().c_cflag & CSTOPB, 0u);
  port.SetStopBits(sbOneStopBit);
  port.SetDataBits(dbEight);
  // A negative custom speed is stored without complaint but refused once it is selected.
  port.SetCustomBaudRate(-5);
  EXPECT_THROW(port.SetBaudRate(brCustom), EComPort);
}

TEST_F(PtyPort, ASecondOpenerFailsWithCodeOneAndTheSystemNumber) {
  port.OpenPort();
  TComPort second;
  second.SetPort(pty.path);
  try {
    second.OpenPort();
    ADD_FAILURE();
  } catch (const EComPort& e) {
    EXPECT_EQ(e.PortErrorCode, 1);
    EXPECT_EQ(e.SystemErrorCode, EWOULDBLOCK);
    // The message carries the system number, e.g. "...(win error code: 11)" where EWOULDBLOCK is
    // 11.
    EXPECT_EQ(e.Message,
              "Unable to open com port (win error code: " + std::to_string(EWOULDBLOCK) + ")");
  }
  EXPECT_FALSE(second.Connected());
  port.ClosePort();
  // After the first port closes, the same path can be opened by the second.
  second.OpenPort();  // free again
  EXPECT_TRUE(second.Connected());
}

TEST(PtyNames, BadDeviceNamesGiveCodeOne) {
  // A regular file is created, so one path exists but is not a device.
  const std::string file = std::string(LEDTEST_BUILD_DIR) + "/serial_regular_file";
  std::ofstream(file) << "not a device";
  // A missing device, a bare name with no folder, a folder, an empty name, the regular file, a
  // path with bytes above 0x7F, a name of length 6 with a NUL inside it, and a COM-style name;
  // each must fail with code 1 and a positive errno.
  const std::vector<AnsiString> names = {
      "/dev/ttyNoSuchDevice",      "ttyNoSuchDevice",        "/tmp", "", file,
      "/tmp/\x80\xff\xfe\xa1\xa1", AnsiString("tty\0S0", 6), "COM1",
  };
  for (const AnsiString& name : names) {
    SCOPED_TRACE(name);
    TComPort port;
    port.SetPort(name);
    try {
      port.OpenPort();
      ADD_FAILURE() << "opened";
    } catch (const EComPort& e) {
      EXPECT_EQ(e.PortErrorCode, 1);
      EXPECT_GT(e.SystemErrorCode, 0);
    }
    EXPECT_FALSE(port.Connected());
  }
  std::remove(file.c_str());
}

TEST_F(PtyPort, EventMaskIsAllTenWhileOpen) {
  port.OpenPort();
  std::uint32_t mask = 0;
  EXPECT_EQ(port.Platform().GetEventMask(port.DeviceHandle(), &mask), 0);
  // 0x05FF has bits 0 to 8 and bit 10 set, ten in all.
  EXPECT_EQ(mask, 0x05FFu);
  EXPECT_TRUE(port.WatchThreadRunning());
  port.ClosePort();
  EXPECT_FALSE(port.WatchThreadRunning());
  // With no events selected, the next open starts no watch thread.
  port.SetEvents({});
  port.OpenPort();
  EXPECT_FALSE(port.WatchThreadRunning());
}

TEST_F(PtyPort, ReceivedCharacterEventsAreEdgeTriggeredAndRunOnTheBoundThread) {
  std::vector<int> counts;
  const auto self = std::this_thread::get_id();
  bool elsewhere = false;
  // The counts are the pending input sizes, which grow because nothing reads the bytes: 5 after
  // "hello", then 8 after "abc".
  port.OnRxChar = [&](TCustomComPort*, int count) {
    counts.push_back(count);
    elsewhere = elsewhere || std::this_thread::get_id() != self;
  };
  port.OpenPort();
  ASSERT_EQ(write(pty.master, "hello", 5), 5);
  ASSERT_TRUE(DrainUntil([&] { return !counts.empty() && counts.back() == 5; }));
  const std::size_t events = counts.size();
  // 150 ms with nothing new: an edge-triggered event must not fire again for bytes that are
  // already queued.
  DrainUntil([] { return false; }, 150ms);  // idle: the queued bytes raise nothing more
  EXPECT_EQ(counts.size(), events);
  ASSERT_EQ(write(pty.master, "abc", 3), 3);
  ASSERT_TRUE(DrainUntil([&] { return counts.back() == 8; }));
  // Each later event reports a strictly larger count.
  for (std::size_t i = 1; i < counts.size(); ++i) EXPECT_GT(counts[i], counts[i - 1]);
  EXPECT_FALSE(elsewhere);
  EXPECT_EQ(port.PendingInputCount(), 8);
}

// A pseudo-terminal has no modem lines: its event thread sleeps until something happens, even
// with unread input queued.
TEST_F(PtyPort, AnIdleOpenPortsEventThreadDoesNotWake) {
  // Set from the callback; 0 means that no event has run yet.
  std::atomic<int> eventThread{0};
  port.SetSyncMethod(smNone);
  port.OnRxChar = [&](TCustomComPort*, int) { eventThread = threadwakeups::CurrentThreadId(); };
  port.OpenPort();
  ASSERT_EQ(write(pty.master, "x", 1), 1);
  const auto end = std::chrono::steady_clock::now() + 2s;
  while (eventThread == 0 && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(5ms);
  ASSERT_NE(eventThread.load(), 0);
  std::this_thread::sleep_for(200ms);  // back in its wait
  // The context switches of the event thread over one idle second must not grow at all.
  const long long switches = threadwakeups::Switches(eventThread);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(threadwakeups::Switches(eventThread) - switches, 0);
  EXPECT_EQ(port.PendingInputCount(), 1);
}

TEST_F(PtyPort, TransmitEmptyFiresAfterAWriteDrains) {
  std::atomic<int> empties{0};
  // With smNone the callback runs on the event thread, hence the atomic counter.
  port.SetSyncMethod(smNone);
  port.OnTxEmpty = [&](TCustomComPort*) { ++empties; };
  port.OpenPort();
  port.WriteText("0123456789");
  EXPECT_EQ(pty.Read(10), "0123456789");
  const auto end = std::chrono::steady_clock::now() + 2s;
  while (empties == 0 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  EXPECT_GE(empties.load(), 1);
}

TEST_F(PtyPort, WindowDeliveryPostsWithoutWaiting) {
  // With window delivery the event is posted to the bound thread, and DrainUntil runs it.
  port.SetSyncMethod(smWindowSync);
  int count = 0;
  port.OnRxChar = [&](TCustomComPort*, int n) { count = n; };
  port.OpenPort();
  ASSERT_EQ(write(pty.master, "xy", 2), 2);
  EXPECT_TRUE(DrainUntil([&] { return count == 2; }));
}

TEST_F(PtyPort, ClosePortDiscardsQueuedInput) {
  port.OpenPort();
  ASSERT_EQ(write(pty.master, "queued", 6), 6);
  // Waits until all six bytes are queued before closing, so the close has something to discard.
  const auto end = std::chrono::steady_clock::now() + 2s;
  while (port.PendingInputCount() < 6 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_EQ(port.PendingInputCount(), 6);
  port.ClosePort();
  port.OpenPort();
  EXPECT_EQ(port.PendingInputCount(), 0);
}

TEST_F(PtyPort, ReadBytesTakesWhatHasArrivedAtOnce) {
  // No events are selected, so nothing other than ReadBytes takes the queued input.
  port.SetEvents({});
  port.OpenPort();
  char buffer[16];
  // With nothing queued, ReadBytes returns 0 at once rather than waiting.
  EXPECT_EQ(port.ReadBytes(buffer, 16), 0);
  ASSERT_EQ(write(pty.master, "ab\0c", 4), 4);
  const auto end = std::chrono::steady_clock::now() + 2s;
  while (port.PendingInputCount() < 4 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(port.ReadBytes(buffer, 16), 4);
  EXPECT_EQ(std::string(buffer, 4), std::string("ab\0c", 4));
}

TEST_F(PtyPort, APeerThatStopsReadingGetsAShortCountAtTheDeadline) {
  // Multiplier 0 and constant 200 make a 200 ms deadline whatever the length, so 1 MiB to a peer
  // that never reads must stop short near 200 ms; 190 ms leaves room for timer error.
  port.Timeouts().SetWriteTotalMultiplier(0);
  port.Timeouts().SetWriteTotalConstant(200);
  port.OpenPort();
  const AnsiString big(1 << 20, 'x');
  const auto start = std::chrono::steady_clock::now();
  const int written = port.WriteText(big);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GT(written, 0);
  EXPECT_LT(written, static_cast<int>(big.size()));
  EXPECT_GE(took, 190ms);
  EXPECT_LT(took, 5s);
  // Exactly the counted bytes are on the line and can be read from the master.
  EXPECT_EQ(pty.Read(static_cast<std::size_t>(written), 5s).size(),
            static_cast<std::size_t>(written));
}

// A slow peer: bytes of completed writes are on the line and survive the close; only what a
// write left behind at its deadline is discarded with the close.
TEST_F(PtyPort, ClosingAfterCompletedWritesLosesNothingToASlowReader) {
  port.OpenPort();
  std::atomic<std::size_t> got{0};
  std::atomic<bool> stop{false};
  // At 7 bytes a millisecond the reader needs over a second for 9000 bytes, so the writes outpace
  // it.
  std::thread reader([&] {  // takes 7 bytes at a time, one read a millisecond
    while (!stop) {
      char buffer[7];
      const ssize_t n = read(pty.master, buffer, sizeof buffer);
      if (n > 0) got += static_cast<std::size_t>(n);
      std::this_thread::sleep_for(1ms);
    }
  });
  std::size_t sent = 0;
  for (int i = 0; i < 3; ++i)
    sent += static_cast<std::size_t>(port.WriteText(AnsiString(3000, 'a')));
  port.ClosePort();
  // Each of the three writes returned its full 3000 bytes, so 9000 is what the slow reader must
  // end up getting in full after the close.
  EXPECT_EQ(sent, 9000u);
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (got < sent && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
  stop = true;
  reader.join();
  EXPECT_EQ(got.load(), sent);
}

TEST_F(PtyPort, TheCloseDiscardsWhatAWriteLeftAtItsDeadline) {
  port.Timeouts().SetWriteTotalMultiplier(0);
  port.Timeouts().SetWriteTotalConstant(100);
  port.OpenPort();
  const int written = port.WriteText(AnsiString(1 << 20, 'x'));
  ASSERT_LT(written, 1 << 20);
  ASSERT_GT(written, 8192);  // more than the peer's line buffer, which a flush leaves alone
  port.ClosePort();
  // Within 300 ms fewer than the counted bytes reach the master, because the close dropped what
  // was still queued.
  EXPECT_LT(pty.Read(static_cast<std::size_t>(written), 300ms).size(),
            static_cast<std::size_t>(written));
}

TEST_F(PtyPort, ClosePortWhileAnotherThreadIsBlockedInWriteText) {
  port.OpenPort();
  std::atomic<int> code{0};
  std::atomic<int> system{0};
  std::atomic<bool> finished{false};
  std::thread writer([&] {
    try {
      port.WriteText(AnsiString(1 << 20, 'y'));  // deadline about 29 hours
    } catch (const EComPort& e) {
      code = e.PortErrorCode;
      system = e.SystemErrorCode;
    }
    finished = true;
  });
  // 100 ms is long enough for the writer to be blocked on the full line before the close.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(finished.load());
  port.ClosePort();
  writer.join();
  // The close makes the blocked write fail with code 2 and ECANCELED instead of leaving it to its
  // deadline.
  EXPECT_EQ(code.load(), 2);
  EXPECT_EQ(system.load(), ECANCELED);
  EXPECT_FALSE(port.Connected());
}

TEST_F(PtyPort, AVanishedDeviceFailsTheNextWriteAndStillCloses) {
  // The count includes the test's own master and slave descriptors, which it closes below; 2 fewer
  // afterwards means the port let go of all its own descriptors.
  const int fdsBefore = CountEntries("/proc/self/fd");
  port.OpenPort();
  close(pty.master);
  pty.master = -1;
  close(pty.slave);
  pty.slave = -1;
  try {
    port.WriteText("abc");
    ADD_FAILURE() << "write succeeded";
  } catch (const EComPort& e) {
    EXPECT_EQ(e.PortErrorCode, 2);
    // With both ends of the pair gone, the write fails with code 2 and EIO.
    EXPECT_EQ(e.SystemErrorCode, EIO);
  }
  port.ClosePort();
  EXPECT_FALSE(port.Connected());
  EXPECT_EQ(CountEntries("/proc/self/fd"), fdsBefore - 2);
}

TEST_F(PtyPort, NoDescriptorOrThreadIsLeftAfterManyOpenCloseCycles) {
  port.SetSyncMethod(smNone);
  // One open and close before measuring, so whatever the first open leaves for the rest of the
  // process is part of the baseline.
  port.OpenPort();
  port.ClosePort();
  const int fds = CountEntries("/proc/self/fd");
  const int threads = CountEntries("/proc/self/task");
  for (int i = 0; i < 1000; ++i) {
    port.OpenPort();
    // Writes on every hundredth cycle, ten writes in all, so cycles that write are checked for
    // leaks too.
    if (i % 100 == 0) port.WriteText("z");
    port.ClosePort();
  }
  EXPECT_EQ(CountEntries("/proc/self/fd"), fds);
  EXPECT_EQ(CountEntries("/proc/self/task"), threads);
}

// pyserial, through a socat pseudo-terminal pair, checks the bytes with code we did not write.
TEST(PtyPeer, PyserialThroughSocatReceivesEveryByteValueAndAnswers) {
  // The peer needs socat and Python; without them the test is skipped rather than failed.
  if (access("/usr/bin/socat", X_OK) != 0 || access("/usr/bin/python3", X_OK) != 0) {
    GTEST_SKIP() << "socat or /usr/bin/python3 missing";
  }
  // A folder per process id, so runs at the same time don't share links or files.
  const std::string folder =
      std::string(LEDTEST_BUILD_DIR) + "/serial_socat_" + std::to_string(getpid());
  mkdir(folder.c_str(), 0700);
  const std::string a = folder + "/a", b = folder + "/b";
  // socat runs in the background with two raw links a and b; its pid is saved so the last line can
  // stop it.
  const std::string socat = "/usr/bin/socat pty,raw,echo=0,link=" + a +
                            " pty,raw,echo=0,link=" + b + " & echo $! > " + folder + "/pid";
  ASSERT_EQ(std::system(socat.c_str()), 0);
  // Waits up to 200 × 10 ms = 2 s for both links to appear.
  for (int i = 0; i < 200 && (access(a.c_str(), F_OK) != 0 || access(b.c_str(), F_OK) != 0); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  const std::string script = folder + "/peer.py";
  // The peer reads up to 256 bytes with a 5 s timeout, prints them as hex, then answers with four
  // bytes including a NUL and 0xFF.
  std::ofstream(script) << "import serial, sys\n"
                           "s = serial.Serial(sys.argv[1], 115200, timeout=5)\n"
                           "data = s.read(256)\n"
                           "sys.stdout.write(data.hex())\n"
                           "s.write(b'OK\\x00\\xff')\n"
                           "s.flush()\n";
  const std::string out = folder + "/out";
  const std::string run =
      "/usr/bin/python3 " + script + " " + b + " > " + out + " 2>" + folder + "/err";
  // std::system blocks until the script exits, so it runs on its own thread while the port writes.
  std::thread peer([&] { std::system(run.c_str()); });
  std::this_thread::sleep_for(300ms);  // the peer opens its side
  TComPort port;
  port.SetPort(a);
  port.SetBaudRate(br115200);
  port.SetEvents({});
  port.OpenPort();
  AnsiString all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  EXPECT_EQ(port.WriteText(all), 256);
  // The script exits only after writing its output and its answer, so the output file is complete
  // after the join.
  peer.join();
  std::string hex;
  std::getline(std::ifstream(out), hex);
  std::string expected;
  char pair[3];
  // The expected text is the 512 hex digits of the byte values 0 to 255 in order.
  for (int i = 0; i < 256; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", i);
    expected += pair;
  }
  EXPECT_EQ(hex, expected);
  char answer[8] = {};
  int got = 0;
  const auto end = std::chrono::steady_clock::now() + 3s;
  // ReadBytes returns at once with what has arrived, so it is polled until four bytes have come or
  // 3 s have passed.
  while (got < 4 && std::chrono::steady_clock::now() < end) {
    got += port.ReadBytes(answer + got, 4 - got);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(std::string(answer, 4), std::string("OK\0\xff", 4));
  port.ClosePort();
  // Stops socat and removes the folder with everything the test left in it.
  std::system(("kill $(cat " + folder + "/pid) 2>/dev/null; rm -rf " + folder).c_str());
}

}  // namespace
