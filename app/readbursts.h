#pragma once
// Groups the bytes read from a line into bursts: the pieces of one answer or one message of the
// device, as a receiver that waits for the line to fall idle sees them.
//
// How it works: a burst ends once the line has been idle for the burst gap: 3.5 character times
// at the line's speed (a character being its start, data, parity and stop bits) or 5 ms, whichever
// is longer. The floor covers what a serial driver and an adapter add to the idle time between
// bytes, so a burst at 115200 bit/s is not cut into its read calls. The class holds no clock: the
// caller gives the time of every piece read and of every look at the idle line, so it can be
// tested to the microsecond. The gap counts from the last piece of the burst; a time earlier than
// that (a clock read out of order) counts as no idle time at all.
//
// Nothing here fails or raises except std::bad_alloc; a speed or character size of zero, below
// zero or not finite gives the 5 ms floor.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "support/ansistring.h"

using TBurstClock = std::chrono::steady_clock;

inline constexpr std::chrono::microseconds kBurstGapFloor{5000};

// The bits of one character: a start bit, dataBits, one parity bit when parity is used and
// stopBits (1, 1.5 or 2): 8N1 is 10, 7E2 is 11, 5N1.5 is 7.5.
double CharacterBits(int dataBits, bool parity, double stopBits);

// max(3.5 characters at baudRate bit/s, kBurstGapFloor), rounded up to whole microseconds:
// 9600 bit/s 8N1 (3.65 ms) and 115200 bit/s give 5 ms, 2400 bit/s 8N1 gives 14584 us.
std::chrono::microseconds BurstGap(std::int64_t baudRate, double bitsPerCharacter);

struct TReadBurst {
  AnsiString Bytes;
  TBurstClock::time_point First;  // the time of its first piece
  TBurstClock::time_point Last;   // the time of its last piece
};

class TReadBursts {
 public:
  explicit TReadBursts(std::chrono::microseconds gap) : gap_(gap) {}

  // Bytes read at time at (an empty piece changes nothing and ends nothing). When the burst held
  // so far has been idle for the gap by then, it ended before these bytes: it is returned, and
  // these bytes begin the next burst; otherwise they join the burst held.
  std::optional<TReadBurst> Add(std::string_view bytes, TBurstClock::time_point at);
  // At time now: the burst held, when it has been idle for the gap (it is then no longer held).
  std::optional<TReadBurst> EndIfIdle(TBurstClock::time_point now);
  // The burst held, ended at once whatever the gap (the port closes, the wait is given up).
  std::optional<TReadBurst> Flush();
  // When the burst held ends if nothing more is read: its last piece's time and the gap.
  std::optional<TBurstClock::time_point> Deadline() const;

  bool Holding() const { return holding_; }
  std::chrono::microseconds Gap() const { return gap_; }

 private:
  std::chrono::microseconds gap_;
  bool holding_ = false;
  TReadBurst held_;
};
