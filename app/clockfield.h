#pragma once
// The clock field of the command language, {TIME:format} and {TIME:BCD:format}
// (app/bracefield.h): the date and time written the way a display's clock command wants them.
//
// How it works: the format is read from the left; at each place the longest part that matches is
// taken: YYYY (year, 4 digits), YY (year in the century), MM (month), DD (day), hh (hour), mm
// (minute), ss (second), each 2 digits, and W (weekday, 0 = Sunday .. 6, one digit). Parts are
// case-sensitive (MM is the month, mm the minute). Every other byte is written as it stands; a
// double-byte character is taken whole, so its second byte never reads as a part. As ASCII
// digits each part writes its digits; with BCD each two-digit part writes one byte of two BCD
// digits (0x26 for 26), YYYY two such bytes (0x20 0x26) and W one byte (0x00..0x06).
//
// Nothing here fails or raises (except std::bad_alloc).
#include "support/ansistring.h"
#include "support/localclock.h"

// True when the format holds at least one part (so the field writes the time).
bool HasClockPart(const AnsiString& format);

AnsiString FormatClock(const AnsiString& format, bool bcd, const TLocalTime& time);
