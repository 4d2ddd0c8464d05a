// Read bytes grouped into bursts by the idle gap: the gap at common speeds and its 5 ms floor, and
// bursts ended by the next piece, by a look at the idle line and by a flush, to the microsecond.
#include "app/readbursts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using std::chrono::microseconds;

TBurstClock::time_point At(std::int64_t us) { return TBurstClock::time_point(microseconds(us)); }

TEST(BurstGap, ThreeAndAHalfCharactersOrFiveMilliseconds) {
  struct Case {
    std::int64_t Baud;
    double Bits;
    std::int64_t WantUs;
  };
  const std::vector<Case> cases = {
      {1200, CharacterBits(8, false, 1), 29167},  // 3.5 * 10 / 1200 s = 29166.67 us
      {2400, CharacterBits(8, false, 1), 14584},
      {4800, CharacterBits(8, true, 2), 8750},     // 12 bits
      {9600, CharacterBits(8, false, 1), 5000},    // 3646 us: the floor
      {9600, CharacterBits(8, true, 2), 5000},     // 4375 us: the floor
      {115200, CharacterBits(8, false, 1), 5000},  // 304 us: the floor
      {300, CharacterBits(5, false, 1.5), 87500},  // 7.5 bits
      {0, 10, 5000},
      {-9600, 10, 5000},
      {9600, 0, 5000},
      {9600, std::numeric_limits<double>::quiet_NaN(), 5000},
      {1, 1e300, 86400000000},  // capped at a day
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Baud) + " bit/s, " + std::to_string(c.Bits) + " bits");
    EXPECT_EQ(BurstGap(c.Baud, c.Bits), microseconds(c.WantUs));
  }
  EXPECT_EQ(CharacterBits(7, true, 2), 11.0);
}

TEST(ReadBursts, GroupsPiecesUntilTheLineIsIdleForTheGap) {
  TReadBursts bursts(BurstGap(2400, 10));  // 14584 us
  EXPECT_FALSE(bursts.Deadline());
  EXPECT_FALSE(bursts.Add("", At(0)));
  EXPECT_FALSE(bursts.Holding());

  EXPECT_FALSE(bursts.Add("\x02\x01", At(1000)));
  EXPECT_FALSE(bursts.Add("\x03", At(1000 + 14583)));  // 1 us short of the gap: same burst
  EXPECT_EQ(bursts.Deadline(), At(15583 + 14584));
  EXPECT_FALSE(bursts.EndIfIdle(At(15583 + 14583)));
  // An empty piece is no byte: it neither ends the burst nor moves its deadline.
  EXPECT_FALSE(bursts.Add("", At(15583 + 14584)));
  EXPECT_EQ(bursts.Deadline(), At(15583 + 14584));
  std::optional<TReadBurst> ended = bursts.EndIfIdle(At(15583 + 14584));
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->Bytes, "\x02\x01\x03");
  EXPECT_EQ(ended->First, At(1000));
  EXPECT_EQ(ended->Last, At(15583));
  EXPECT_FALSE(bursts.Holding());
  EXPECT_FALSE(bursts.EndIfIdle(At(100000)));

  // A piece after the gap ends the burst held and begins the next one.
  EXPECT_FALSE(bursts.Add("A", At(200000)));
  ended = bursts.Add("B", At(200000 + 14584));
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->Bytes, "A");
  EXPECT_EQ(ended->Last, At(200000));
  // A time before the last piece's counts as no idle time.
  EXPECT_FALSE(bursts.Add("C", At(100)));
  ended = bursts.Flush();
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->Bytes, "BC");
  EXPECT_EQ(ended->First, At(214584));
  EXPECT_EQ(ended->Last, At(214584));
  EXPECT_FALSE(bursts.Flush());
}

TEST(ReadBursts, FastLineKeepsTheFloorBetweenReadCalls) {
  // At 115200 bit/s three characters take 260 us, but the floor holds reads 4.9 ms apart together.
  TReadBursts bursts(BurstGap(115200, 10));
  EXPECT_FALSE(bursts.Add("\x06", At(0)));
  EXPECT_FALSE(bursts.Add("\x02", At(4999)));
  EXPECT_FALSE(bursts.EndIfIdle(At(4999 + 4999)));
  const std::optional<TReadBurst> ended = bursts.Add("\x15", At(4999 + 5000));
  ASSERT_TRUE(ended);
  EXPECT_EQ(ended->Bytes, "\x06\x02");
}

}  // namespace
