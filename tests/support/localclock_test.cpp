/*
 * Checks the calendar conversion. CivilTime fills a TLocalTime, weekday included, for a valid date
 * and time, and returns false when any field is out of range. LocalTimeNow is cross-checked by
 * feeding its fields back through CivilTime.
 */
#include "support/localclock.h"

#include <gtest/gtest.h>

namespace {

TEST(CivilTime, WorksOutTheWeekdayAndRefusesDaysTheMonthLacks) {
  struct Row {
    int year, month, day;
    int weekday;  // -1: refused
  };
  const Row rows[] = {
      {2026, 12, 13, 0}, {2000, 2, 29, 2},  {1970, 1, 1, 4},   {2024, 3, 1, 5},   {9999, 12, 31, 5},
      {1900, 2, 29, -1}, {2026, 2, 29, -1}, {2026, 4, 31, -1}, {2026, 13, 1, -1}, {0, 1, 1, -1},
  };
  for (const Row& r : rows) {
    TLocalTime time;
    // Every row uses 08:30:00, so only the date decides whether the call is accepted.
    const bool ok = CivilTime(r.year, r.month, r.day, 8, 30, 0, time);
    EXPECT_EQ(ok, r.weekday >= 0) << r.year << "-" << r.month << "-" << r.day;
    if (ok) {
      EXPECT_EQ(time, (TLocalTime{r.year, r.month, r.day, 8, 30, 0, r.weekday}));
    }
  }
  TLocalTime time;
  EXPECT_FALSE(CivilTime(2026, 1, 1, 24, 0, 0, time));
  EXPECT_FALSE(CivilTime(2026, 1, 1, 0, 60, 0, time));
  EXPECT_FALSE(CivilTime(2026, 1, 1, 0, 0, 60, time));
  // After three refused calls, time still equals TLocalTime{}, so a refusal writes nothing into
  // it.
  EXPECT_EQ(time, TLocalTime{});
}

TEST(LocalTimeNow, GivesAPlausibleDate) {
  const TLocalTime now = LocalTimeNow();
  TLocalTime checked;
  ASSERT_TRUE(CivilTime(now.Year, now.Month, now.Day, now.Hour, now.Minute, now.Second, checked));
  EXPECT_EQ(checked.Weekday, now.Weekday);
  EXPECT_GE(now.Year, 2024);
}

}  // namespace
