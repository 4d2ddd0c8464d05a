/*
 * Exercises the main-thread call queue. The fixture binds the test's own thread, and workers hand
 * calls to it with Synchronize or Post. The bound thread runs those calls while JoinDraining or
 * DrainUntil waits for a flag. Synchronize blocks the worker until its call has run and rethrows
 * the call's exception there. On the bound thread itself, or with no thread bound, the call runs
 * at once on the caller.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/mainthread.h"

namespace {

struct BoundHere : ::testing::Test {
  void SetUp() override { mainthread::BindToCurrentThread(); }
  void TearDown() override {
    mainthread::Drain();
    mainthread::Unbind();
    // The wake-function test installs a lambda that captures a local, so it must be cleared before
    // that local goes out of scope.
    mainthread::SetWakeFunction(nullptr);
  }
};

TEST_F(BoundHere, WorkerCallRunsOnTheBoundThreadWhileTheWorkerWaits) {
  const auto ui = std::this_thread::get_id();
  std::thread::id ranOn;
  std::atomic<bool> finished{false};
  bool returnedAfterRun = false;
  std::thread worker([&] {
    mainthread::Synchronize([&] { ranOn = std::this_thread::get_id(); });
    returnedAfterRun = (ranOn == ui);
    finished = true;
    // finished is set before Wake, so the flag is already true when the wake reaches the joining
    // thread.
    mainthread::Wake();
  });
  mainthread::JoinDraining(worker, finished);
  EXPECT_EQ(ranOn, ui);
  EXPECT_TRUE(returnedAfterRun);
}

TEST_F(BoundHere, ExceptionOfTheCallComesBackToTheWorker) {
  std::atomic<bool> finished{false};
  std::string caught;
  std::thread worker([&] {
    try {
      mainthread::Synchronize([] { throw std::runtime_error("from ui"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    finished = true;
    mainthread::Wake();
  });
  mainthread::JoinDraining(worker, finished);
  EXPECT_EQ(caught, "from ui");
}

TEST_F(BoundHere, WakeFunctionIsCalledForEveryQueuedCall) {
  std::atomic<int> wakes{0};
  mainthread::SetWakeFunction([&] { ++wakes; });
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) mainthread::Synchronize([] {});
    mainthread::Post([] {});
    finished = true;
    mainthread::Wake();
  });
  mainthread::JoinDraining(worker, finished);
  // Three Synchronize calls and one Post make four queued calls; the worker's closing Wake is not
  // counted by the wake function.
  EXPECT_EQ(wakes.load(), 4);
}

TEST_F(BoundHere, CallOnTheBoundThreadRunsAtOnce) {
  int ran = 0;
  mainthread::Synchronize([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  // Drain returns 0 because the call ran directly and nothing was queued.
  EXPECT_EQ(mainthread::Drain(), 0);
}

// A thread other than the bound one may wait for a worker; the worker's call still runs on the
// bound thread, never on the joining one.
TEST_F(BoundHere, JoiningFromAnotherThreadLeavesTheCallsToTheBoundThread) {
  const auto ui = std::this_thread::get_id();
  std::thread::id ranOn;
  std::atomic<bool> workerFinished{false};
  std::atomic<bool> joinerFinished{false};
  std::thread worker([&] {
    mainthread::Synchronize([&] { ranOn = std::this_thread::get_id(); });
    workerFinished = true;
    mainthread::Wake();
  });
  std::thread joiner([&] {
    mainthread::JoinDraining(worker, workerFinished);
    joinerFinished = true;
    mainthread::Wake();
  });
  // The bound thread keeps draining until the joiner is done, since only it may run the worker's
  // call.
  mainthread::DrainUntil([&] { return joinerFinished.load(); });
  joiner.join();
  EXPECT_EQ(ranOn, ui);
}

TEST_F(BoundHere, ReportUnhandledGoesToTheInstalledHandler) {
  std::string seen;
  mainthread::SetUnhandledHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::runtime_error& x) {
      seen = x.what();
    }
  });
  mainthread::ReportUnhandled(std::make_exception_ptr(std::runtime_error("lost")));
  mainthread::SetUnhandledHandler(nullptr);
  EXPECT_EQ(seen, "lost");
}

// This test has no fixture, so it unbinds itself to make sure no earlier binding is left.
TEST(Unbound, SynchronizeRunsOnTheCallingThread) {
  mainthread::Unbind();
  std::thread::id ranOn;
  std::thread worker([&] { mainthread::Synchronize([&] { ranOn = std::this_thread::get_id(); }); });
  const auto workerId = worker.get_id();
  worker.join();
  EXPECT_EQ(ranOn, workerId);
}

}  // namespace
