// The posix backend's modem-line watch against a simulated UART (tests/doubles/simulateduart.h):
// the port's device is a pseudo-terminal, its modem-line calls go to the simulation. Checks that an
// idle port's event thread and line-watch thread sleep, that line changes and line errors are
// reported, that closing ends a blocked line wait, and that a driver without the wait (or with a
// faulty one) gets the timed look instead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "serial/CPort.h"
#include "serial/platform.h"
#include "support/mainthread.h"
#include "tests/doubles/simulateduart.h"
#include "tests/doubles/threadwakeups.h"

namespace {

using namespace std::chrono_literals;
using serial::SimulatedUart;
using LineWait = SimulatedUart::LineWait;

// The name the line watch gives its thread (serial/linewatch_posix.cpp).
const char* const kLineThread = "serial-lines";

// What the port's handlers saw, on the event thread (smNone delivers there).
class Seen {
 public:
  void Add(const std::string& what) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(what);
      eventThread_ = threadwakeups::CurrentThreadId();
    }
    cv_.notify_all();
  }
  // Waits until what has been seen (count times in all).
  bool WaitFor(const std::string& what, int count = 1, std::chrono::milliseconds limit = 3s) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, limit, [&] {
      int n = 0;
      for (const std::string& e : events_) n += e == what ? 1 : 0;
      return n >= count;
    });
  }
  int EventThread() {
    std::lock_guard lock(mutex_);
    return eventThread_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<std::string> events_;
  int eventThread_ = 0;
};

// A port on a pseudo-terminal whose modem lines are a simulated UART's.
struct UartPort {
  int master = -1;
  int slave = -1;
  std::string path;
  SimulatedUart uart;
  std::unique_ptr<serial::Platform> platform = serial::MakePosixPlatform(uart);
  TComPort port{platform.get()};
  Seen seen;

  explicit UartPort(LineWait wait = LineWait::Works, int waitError = 0) : uart(wait, waitError) {
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) std::abort();
    path = name;
    termios t{};
    tcgetattr(master, &t);
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
    port.SetPort(path);
    port.SetSyncMethod(smNone);
    port.OnCTSChange = [this](TCustomComPort*, bool on) { seen.Add(on ? "CTS on" : "CTS off"); };
    port.OnDSRChange = [this](TCustomComPort*, bool on) { seen.Add(on ? "DSR on" : "DSR off"); };
    port.OnRLSDChange = [this](TCustomComPort*, bool on) { seen.Add(on ? "RLSD on" : "RLSD off"); };
    port.OnRing = [this](TCustomComPort*) { seen.Add("RING"); };
    port.OnError = [this](TCustomComPort*, TComErrors errors) {
      if (errors.Contains(ceFrame)) seen.Add("frame error");
    };
  }
  ~UartPort() {
    port.ClosePort();
    close(master);
    close(slave);
  }
  UartPort(const UartPort&) = delete;
  UartPort& operator=(const UartPort&) = delete;

  // Closes the port on another thread; a close that does not end in time releases the simulated
  // wait (so the test ends) and reports false.
  bool CloseInTime() {
    auto closing = std::async(std::launch::async, [this] { port.ClosePort(); });
    if (closing.wait_for(3s) == std::future_status::ready) return true;
    uart.Release();
    closing.wait();
    return false;
  }
};

struct LineWatch : ::testing::Test {
  void SetUp() override { mainthread::BindToCurrentThread(); }
  void TearDown() override {
    mainthread::Drain();
    mainthread::Unbind();
  }
};

long long SwitchesOf(const std::vector<int>& threads) {
  long long total = 0;
  for (const int id : threads) total += threadwakeups::Switches(id);
  return total;
}

TEST_F(LineWatch, AnIdleUartCostsNoWakeUpAndALineChangeIsReportedAtOnce) {
  UartPort p;
  p.port.OpenPort();
  ASSERT_TRUE(p.uart.AwaitWaiting(3000));
  p.uart.Toggle(TIOCM_CTS);
  ASSERT_TRUE(p.seen.WaitFor("CTS on"));
  const std::vector<int> lineThreads = threadwakeups::ThreadsNamed(kLineThread);
  ASSERT_EQ(lineThreads.size(), 1u);
  const std::vector<int> sleepers = {p.seen.EventThread(), lineThreads[0]};

  ASSERT_TRUE(p.uart.AwaitWaiting(3000));
  std::this_thread::sleep_for(200ms);  // the event thread is back in its wait
  const long long switches = SwitchesOf(sleepers);
  const int reads = p.uart.CounterReads();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(SwitchesOf(sleepers) - switches, 0) << "wake-ups of an idle port";
  EXPECT_EQ(p.uart.CounterReads() - reads, 0) << "counter looks of an idle port";

  p.uart.Toggle(TIOCM_CTS);
  EXPECT_TRUE(p.seen.WaitFor("CTS off"));
}

// Each change is made once the watch is back in its wait (the next test makes one before that).
TEST_F(LineWatch, EachLineIsReportedAsItsOwnEventWithItsState) {
  UartPort p;
  p.port.OpenPort();
  ASSERT_TRUE(p.uart.AwaitWaiting(3000));
  const auto change = [&p](int line, const std::string& seen, int times) {
    const int calls = p.uart.WaitCalls();
    p.uart.Toggle(line);
    EXPECT_TRUE(p.seen.WaitFor(seen, times)) << seen;
    EXPECT_TRUE(p.uart.AwaitWaiting(3000, calls + 1));
  };
  struct Case {
    int line;
    const char* on;
    const char* off;
  };
  for (const Case c : {Case{TIOCM_CTS, "CTS on", "CTS off"}, Case{TIOCM_DSR, "DSR on", "DSR off"},
                       Case{TIOCM_CAR, "RLSD on", "RLSD off"}, Case{TIOCM_RNG, "RING", "RING"}}) {
    change(c.line, c.on, 1);
    change(c.line, c.off, c.on == c.off ? 2 : 1);
  }
}

// TIOCMIWAIT counts from its own start: a change after the event thread's snapshot but before the
// watch is back in the wait wakes neither; the look after the wake-up finds it.
TEST_F(LineWatch, AChangeBeforeTheWatchIsBackInItsWaitIsStillReported) {
  UartPort p;
  p.port.OpenPort();
  ASSERT_TRUE(p.uart.AwaitWaiting(3000));
  std::this_thread::sleep_for(100ms);  // the looks after the open are done
  p.uart.ChangeInTheGap(TIOCM_DSR);
  p.uart.Toggle(TIOCM_CTS);
  EXPECT_TRUE(p.seen.WaitFor("CTS on"));
  EXPECT_TRUE(p.seen.WaitFor("DSR on"));
}

// A framing error wakes no line wait on a UART: it is found when the byte it spoiled arrives.
TEST_F(LineWatch, ALineErrorIsReportedWhenItsByteArrives) {
  UartPort p;
  p.port.OpenPort();
  ASSERT_TRUE(p.uart.AwaitWaiting(3000));
  p.uart.CountFrameError();
  ASSERT_EQ(write(p.master, "\0", 1), 1);
  EXPECT_TRUE(p.seen.WaitFor("frame error"));
}

// The close ends a wait blocked in the driver: at once after the open (the signal may come before
// the thread is in the wait), and once the thread sleeps there.
TEST_F(LineWatch, ClosingEndsTheBlockedLineWaitAndLeavesNoThread) {
  UartPort p;
  for (int i = 0; i < 20; ++i) {
    p.port.OpenPort();
    if (i % 2 == 1) {
      ASSERT_TRUE(p.uart.AwaitWaiting(3000));
    }
    ASSERT_TRUE(p.CloseInTime()) << "cycle " << i;
    EXPECT_EQ(p.uart.Waiting(), 0);
    EXPECT_TRUE(threadwakeups::ThreadsNamed(kLineThread).empty());
  }
  EXPECT_GE(p.uart.Interrupted(), 10);
}

// A driver that refuses the wait, or whose wait returns without a change, gets the timed look at
// the counters: changes are still reported, and the watch thread has gone.
TEST_F(LineWatch, WithoutAWorkingLineWaitTheCountersAreLookedAtOnATimer) {
  struct Case {
    LineWait wait;
    int error;
    const char* name;
  };
  for (const Case c :
       {Case{LineWait::Fails, ENOTTY, "ENOTTY"}, Case{LineWait::Fails, EINVAL, "EINVAL"},
        Case{LineWait::Fails, EIO, "EIO"}, Case{LineWait::ReturnsAtOnce, 0, "returns at once"}}) {
    SCOPED_TRACE(c.name);
    UartPort p(c.wait, c.error);
    p.port.OpenPort();
    const auto end = std::chrono::steady_clock::now() + 3s;
    while ((p.uart.WaitCalls() == 0 || !threadwakeups::ThreadsNamed(kLineThread).empty()) &&
           std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(threadwakeups::ThreadsNamed(kLineThread).empty());
    EXPECT_EQ(p.uart.WaitCalls(), c.wait == LineWait::Fails ? 1 : 3);
    const int reads = p.uart.CounterReads();
    std::this_thread::sleep_for(500ms);
    EXPECT_GE(p.uart.CounterReads() - reads, 5) << "the timed look";
    p.uart.Toggle(TIOCM_CTS);
    EXPECT_TRUE(p.seen.WaitFor("CTS on"));
    ASSERT_TRUE(p.CloseInTime());
  }
}

}  // namespace
