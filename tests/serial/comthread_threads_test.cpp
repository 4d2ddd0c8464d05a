// The event watch thread against the recording fake: the event mask it sets and clears, the
// purge at its end, the fixed delivery order under each synchronisation method, a delivery in
// flight while ClosePort waits, and a delivery that fails.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "serial/CPort.h"
#include "support/mainthread.h"
#include "tests/doubles/fakeplatform.h"

namespace {

using namespace std::chrono_literals;
using serial::FakePlatform;

// The port keeps a pointer to fake, and fake is declared first, so it is built before the port and
// destroyed after it.
struct Watch : ::testing::Test {
  FakePlatform fake;
  TComPort port{&fake};
  void SetUp() override { mainthread::BindToCurrentThread(); }
  // The port is closed before the final drain, so a delivery it left queued for this thread still
  // runs while the binding exists; only then is the binding dropped.
  void TearDown() override {
    port.ClosePort();
    mainthread::Drain();
    mainthread::Unbind();
  }
  // Runs queued deliveries on this thread until done holds or 3 s pass, then checks done again, so
  // a timeout returns false instead of hanging the test.
  bool DrainUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 3s;
    mainthread::DrainUntil([&] { return done() || std::chrono::steady_clock::now() >= end; });
    return done();
  }
  // Waits until the watch thread waits on the device (n waits so far).
  void AwaitWaits(int n) {
    const auto end = std::chrono::steady_clock::now() + 3s;
    // The loop drains while it polls, so a delivery the watch thread blocks on can run and let it
    // reach its next wait. After 3 s it stops without failing, and the test's own checks report
    // the problem.
    while (fake.Waits() < n && std::chrono::steady_clock::now() < end) {
      mainthread::Drain();
      std::this_thread::sleep_for(1ms);
    }
  }
};

TEST_F(Watch, MaskIsSetFromEventsAndClearedWithAPurgeWhenTheThreadEnds) {
  port.OpenPort();
  EXPECT_TRUE(port.WatchThreadRunning());
  port.ClosePort();
  std::vector<std::pair<std::string, std::int64_t>> seen;
  for (const auto& c : fake.Calls()) {
    if (c.Name == "SetEventMask" || c.Name == "Purge" || c.Name == "Close") {
      seen.emplace_back(c.Name, c.A);
    }
  }
  // Abort purge first, then the mask is cleared, then the clear purge, and the device closes last.
  // 0x05FF is what the default event set gives, the same value the order test injects as all ten
  // events.
  const std::vector<std::pair<std::string, std::int64_t>> expected = {
      {"SetEventMask", 0x05FF},
      {"Purge", serial::PURGE_TXABORT | serial::PURGE_RXABORT},
      {"SetEventMask", 0},
      {"Purge", serial::PURGE_TXCLEAR | serial::PURGE_RXCLEAR},
      {"Close", 0}};
  EXPECT_EQ(seen, expected);
  // No signal object made for the watch thread outlives the close.
  EXPECT_EQ(fake.LiveSignals(), 0);
  EXPECT_FALSE(port.WatchThreadRunning());
}

TEST_F(Watch, AnEventsSubsetGivesItsMask) {
  port.SetEvents({evRxChar, evTxEmpty});
  port.OpenPort();
  std::uint32_t mask = 0;
  fake.GetEventMask(port.DeviceHandle(), &mask);
  // Only the bits of the two chosen events are set in the mask.
  EXPECT_EQ(mask, 0x0005u);
}

// All ten events in one wait are delivered in the fixed order, on the right thread.
TEST(WatchOrder, EveryMethodDeliversInTheFixedOrder) {
  const std::vector<std::string> expected = {"Error", "RxChar", "TxEmpty", "Break", "Ring",
                                             "CTS",   "DSR",    "RxFlag",  "RLSD",  "Rx80Full"};
  // Each method gets a fresh binding, fake and port, so one pass leaves nothing behind for the
  // next. SCOPED_TRACE tags failures with the method's number.
  for (TSyncMethod method : {smThreadSync, smWindowSync, smNone}) {
    SCOPED_TRACE(static_cast<int>(method));
    mainthread::BindToCurrentThread();
    FakePlatform fake;
    // One frame error and 3 bytes waiting, the values the Error and RxChar handlers check.
    fake.SetLineStatus({serial::CE_FRAME, 3, 0});
    std::mutex mutex;
    std::vector<std::string> seen;
    std::vector<std::thread::id> threads;
    TComPort port(&fake);
    port.SetSyncMethod(method);
    auto note = [&](const char* name) {
      std::lock_guard lock(mutex);
      seen.push_back(name);
      threads.push_back(std::this_thread::get_id());
    };
    port.OnError = [&](TCustomComPort*, TComErrors e) {
      EXPECT_EQ(e, TComErrors{ceFrame});
      note("Error");
    };
    port.OnRxChar = [&](TCustomComPort*, int n) {
      EXPECT_EQ(n, 3);
      note("RxChar");
    };
    port.OnTxEmpty = [&](TCustomComPort*) { note("TxEmpty"); };
    port.OnBreak = [&](TCustomComPort*) { note("Break"); };
    port.OnRing = [&](TCustomComPort*) { note("Ring"); };
    port.OnRxFlag = [&](TCustomComPort*) { note("RxFlag"); };
    port.OnRx80Full = [&](TCustomComPort*) { note("Rx80Full"); };
    port.OnCTSChange = [&](TCustomComPort*, bool) { note("CTS"); };
    port.OnDSRChange = [&](TCustomComPort*, bool) { note("DSR"); };
    port.OnRLSDChange = [&](TCustomComPort*, bool) { note("RLSD"); };
    port.OpenPort();
    {
      std::lock_guard lock(mutex);
      seen.clear();  // the signal report of OpenPort
      threads.clear();
    }
    fake.InjectEvents(0x05FF);
    const auto end = std::chrono::steady_clock::now() + 3s;
    // For thread and window sync, deliveries run here as they are drained; for smNone they arrive
    // on their own.
    mainthread::DrainUntil([&] {
      std::lock_guard lock(mutex);
      return seen.size() >= 10 || std::chrono::steady_clock::now() >= end;
    });
    std::vector<std::string> delivered;
    {
      std::lock_guard lock(mutex);
      // Copied before ClosePort, so anything delivered during the close is left out of the
      // comparison.
      delivered = seen;
    }
    port.ClosePort();
    mainthread::Drain();
    mainthread::Unbind();
    {
      std::lock_guard lock(mutex);
      EXPECT_EQ(delivered, expected);
      // Only the first ten ids belong to the injected events; later ones can come from the close.
      threads.resize(std::min<std::size_t>(threads.size(), 10));
      for (const auto& id : threads) {
        // smNone delivers on the watch thread, and the other methods deliver on this test thread.
        if (method == smNone) {
          EXPECT_NE(id, std::this_thread::get_id());
        } else {
          EXPECT_EQ(id, std::this_thread::get_id());
        }
      }
    }
  }
}

TEST_F(Watch, ClosePortRunsADeliveryInFlightInsteadOfDeadlocking) {
  std::atomic<int> rx{0};
  port.OnRxChar = [&](TCustomComPort* p, int) {
    EXPECT_TRUE(p->Connected());  // runs inside ClosePort, device still open
    ++rx;
  };
  fake.SetLineStatus({0, 1, 0});
  port.OpenPort();
  // The event is injected only once the thread is in its first wait, so it wakes that wait.
  AwaitWaits(1);
  fake.InjectEvents(serial::EV_RXCHAR);
  // The watch thread now waits in Synchronize; nobody drains until ClosePort does.
  std::this_thread::sleep_for(100ms);
  // Nothing drained, so the handler has not run yet.
  EXPECT_EQ(rx.load(), 0);
  port.ClosePort();
  // ClosePort itself runs the pending delivery, before the device closes, instead of waiting on a
  // thread that waits on it.
  EXPECT_EQ(rx.load(), 1);
  EXPECT_FALSE(port.Connected());
}

TEST_F(Watch, AFailingDeliveryEndsWatchingAndCloseStillWorks) {
  port.OnRxChar = [](TCustomComPort*, int) { FAIL() << "no count could be read"; };
  port.OpenPort();
  AwaitWaits(1);
  fake.FailAlways("ClearLineErrors", 5);  // code 10 inside HandleRxChar
  fake.InjectEvents(serial::EV_RXCHAR);
  // A watch thread that ends clears the mask, which shows up in the call log as SetEventMask with
  // 0.
  DrainUntil([&] {
    for (const auto& c : fake.Calls()) {
      if (c.Name == "SetEventMask" && c.A == 0) return true;
    }
    return false;
  });
  fake.ClearFailures();
  fake.InjectEvents(serial::EV_RXCHAR);  // nobody waits any more
  port.ClosePort();
  // A wait count still at 1 shows the thread never waited again after the failure.
  EXPECT_EQ(fake.Waits(), 1);
  EXPECT_EQ(fake.OpenDevices(), 0);
  EXPECT_EQ(fake.LiveSignals(), 0);
}

TEST_F(Watch, AFailedWaitEndsWatching) {
  port.OpenPort();
  AwaitWaits(1);
  // The injected failure makes the one wait in progress return an error.
  fake.InjectWaitFailure();
  DrainUntil([&] {
    for (const auto& c : fake.Calls()) {
      if (c.Name == "SetEventMask" && c.A == 0) return true;
    }
    return false;
  });
  port.ClosePort();
  EXPECT_EQ(fake.Waits(), 1);
  EXPECT_EQ(fake.LiveSignals(), 0);
}

TEST_F(Watch, WindowDeliveryDoesNotWaitForTheUserInterfaceThread) {
  port.SetSyncMethod(smWindowSync);
  int rx = 0;
  port.OnRxChar = [&](TCustomComPort*, int) { ++rx; };
  fake.SetLineStatus({0, 4, 0});
  port.OpenPort();
  fake.InjectEvents(serial::EV_RXCHAR);
  // Nobody drains, yet the watch thread goes back to waiting on the device.
  const auto end = std::chrono::steady_clock::now() + 3s;
  // Polls without draining: a second wait shows the thread did not block on the queued delivery.
  while (fake.Waits() < 2 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(fake.Waits(), 2);
  // The delivery is queued but not yet run.
  EXPECT_EQ(rx, 0);
  mainthread::Drain();
  EXPECT_EQ(rx, 1);
  port.ClosePort();
  port.HandleNotifyMessage(1025, 1);  // closed: nothing
  port.HandleNotifyMessage(1024, 1);  // another message: nothing
  EXPECT_EQ(rx, 1);
}

TEST_F(Watch, RxCharReadsForADataListenerAndForwardsTheBytes) {
  fake.SetLineStatus({0, 3, 0});
  fake.SetReadData("abc");
  std::string got;
  int rxChar = 0;
  std::string rxBuf;
  TComLink link;
  link.OnRxBuf = [&](TCustomComPort*, const char* b, int n) { got.assign(b, n); };
  port.AddListener(&link);
  // Adding the link counts as a data listener, so RxChar reads the bytes instead of reporting a
  // count.
  EXPECT_TRUE(port.HasDataListener());
  port.OnRxChar = [&](TCustomComPort*, int) { ++rxChar; };
  port.OnRxBuf = [&](TCustomComPort*, const char* b, int n) { rxBuf.assign(b, n); };
  port.OpenPort();
  AwaitWaits(1);
  fake.InjectEvents(serial::EV_RXCHAR);
  // Draining runs the delivery; a timeout leaves got empty, and this check fails.
  EXPECT_TRUE(DrainUntil([&] { return !got.empty(); }));
  EXPECT_EQ(got, "abc");
  // The port's own OnRxBuf gets the same bytes as the listener.
  EXPECT_EQ(rxBuf, "abc");
  EXPECT_EQ(rxChar, 0);  // the bytes were read: no count to report
  port.ClosePort();
  port.RemoveListener(&link);
  // Removing the only link leaves no data listener.
  EXPECT_FALSE(port.HasDataListener());
}

}  // namespace
