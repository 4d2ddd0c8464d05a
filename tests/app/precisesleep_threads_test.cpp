/*
 * Checks the precise sleep helpers against real time. Plain sleeps last at least as long as asked
 * and return at once for zero, negative or past targets. An interruptible sleep returns true when
 * it runs its full time and false when a TWakeSignal raised from another thread ends it, and a
 * raised signal ends every sleep until Reset. TPacer counts each deadline from the previous one
 * until Break makes it start again from now.
 */
#include <gtest/gtest.h>

#include <thread>

#include "support/precisesleep.h"

namespace ps = precisesleep;

namespace {
// Nanoseconds per millisecond, since NowNs counts in nanoseconds.
constexpr std::int64_t kMs = 1000000;
}

TEST(PreciseSleep, SleepsAtLeastTheTimeAndNothingForZeroOrLess) {
  std::int64_t start = ps::NowNs();
  ps::SleepMs(20);
  EXPECT_GE(ps::NowNs() - start, 20 * kMs);
  start = ps::NowNs();
  ps::SleepMs(0);
  ps::SleepMs(-100);
  ps::SleepUntilNs(start - 1000 * kMs);
  // The bound is a whole second, so a slow machine does not make the test fail.
  EXPECT_LT(ps::NowNs() - start, 1000 * kMs);
}

TEST(PreciseSleep, InterruptibleSleepEndsWhenWokenFromAnotherThread) {
  ps::TWakeSignal wake;
  EXPECT_FALSE(wake.IsWoken());
  const std::int64_t start = ps::NowNs();
  EXPECT_TRUE(ps::SleepMsInterruptible(15, wake));
  EXPECT_GE(ps::NowNs() - start, 15 * kMs);

  std::thread waker([&] {
    ps::SleepMs(20);
    wake.Wake();
  });
  const std::int64_t before = ps::NowNs();
  // A return of false means the sleep was cut short by the wake rather than running its full time.
  EXPECT_FALSE(ps::SleepMsInterruptible(60000, wake));
  EXPECT_LT(ps::NowNs() - before, 30000 * kMs);  // far from the minute it would have slept
  waker.join();

  // A raised wake ends every later sleep at once, until it is reset.
  EXPECT_TRUE(wake.IsWoken());
  EXPECT_FALSE(ps::SleepMsInterruptible(60000, wake));
  wake.Reset();
  EXPECT_FALSE(wake.IsWoken());
  EXPECT_TRUE(ps::SleepMsInterruptible(1, wake));
  // A negative duration sleeps no time and still reports a full sleep.
  EXPECT_TRUE(ps::SleepMsInterruptible(-5, wake));
}

TEST(PreciseSleep, PacerChainsPausesUntilBroken) {
  ps::TPacer pacer;
  const std::int64_t first = pacer.NextDeadlineNs(30);
  const std::int64_t second = pacer.NextDeadlineNs(500);
  // The second deadline is counted from the first one, not from the time of the call.
  EXPECT_EQ(second - first, 500 * kMs);  // timed as one: no wake-up latency in between
  // A pause of zero or less gives back the last deadline unchanged.
  EXPECT_EQ(pacer.NextDeadlineNs(-5), second);
  pacer.Break();
  const std::int64_t before = ps::NowNs();
  const std::int64_t fresh = pacer.NextDeadlineNs(1);
  EXPECT_GE(fresh, before + 1 * kMs);
  // After Break, the next deadline is counted from now, so it comes before the chained one that
  // lay 500 ms ahead.
  EXPECT_LT(fresh, second);
}
