/*
 * Checks a date and time given as numbers against the calendar and works out its weekday. Nothing
 * here reads the clock.
 */
#include "support/localclock.h"

namespace {

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 1900 has a 28-day February because it divides by 100 but not by 400. 2000 has 29 days.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Sakamoto's rule: 0 = Sunday.
int WeekdayOf(int year, int month, int day) {
  static const int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  // Example: 2000-01-01 uses year 1999, so 1999 + 499 - 19 + 4 + 0 + 1 = 2484, and 2484 % 7 = 6, a
  // Saturday.
  return (year + year / 4 - year / 100 + year / 400 + kOffsets[month - 1] + day) % 7;
}

}  // namespace

bool CivilTime(int year, int month, int day, int hour, int minute, int second, TLocalTime& time) {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  if (day < 1 || day > DaysInMonth(year, month)) return false;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    return false;
  }
  time = {year, month, day, hour, minute, second, WeekdayOf(year, month, day)};
  return true;
}
