#include "support/mainthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

struct BoundHere : ::testing::Test {
  void SetUp() override { mainthread::BindToCurrentThread(); }
  void TearDown() override {
    mainthread::Drain();
    mainthread::Unbind();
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
  EXPECT_EQ(wakes.load(), 4);
}

TEST_F(BoundHere, CallOnTheBoundThreadRunsAtOnce) {
  int ran = 0;
  mainthread::Synchronize([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(mainthread::Drain(), 0);
}

TEST(Unbound, SynchronizeRunsOnTheCallingThread) {
  mainthread::Unbind();
  std::thread::id ranOn;
  std::thread worker([&] { mainthread::Synchronize([&] { ranOn = std::this_thread::get_id(); }); });
  const auto workerId = worker.get_id();
  worker.join();
  EXPECT_EQ(ranOn, workerId);
}

}  // namespace
