#pragma once
// The local date and time of the machine, broken down, for the clock fields of the command
// language (app/clockfield.h).
//
// How it works: LocalTimeNow reads the system clock and breaks it down in the local time zone
// with the platform's thread-safe call (localclock_posix.cpp: localtime_r; localclock_win32.cpp:
// localtime_s). CivilTime checks a date and time given as numbers and works out its weekday.
//
// Nothing here raises. A clock the system cannot break down gives 1970-01-01 00:00:00.

struct TLocalTime {
  int Year = 1970;  // e.g. 2026
  int Month = 1;    // 1..12
  int Day = 1;      // 1..31
  int Hour = 0;     // 0..23
  int Minute = 0;   // 0..59
  int Second = 0;   // 0..59
  int Weekday = 4;  // 0 = Sunday .. 6 = Saturday

  bool operator==(const TLocalTime&) const = default;
};

TLocalTime LocalTimeNow();

// The given date and time with its weekday; false (time unchanged) when a part is out of range
// (year 1..9999, a day the month does not have, hour 0..23, minute and second 0..59).
bool CivilTime(int year, int month, int day, int hour, int minute, int second, TLocalTime& time);
