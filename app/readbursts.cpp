/*
 * Computes the idle gap that ends a burst and gathers at most one burst at a time. Add, EndIfIdle
 * and Flush each hand a finished burst out and clear holding_, and Deadline tells the caller when
 * to call EndIfIdle next.
 */
#include "app/readbursts.h"

#include <cmath>
#include <utility>

double CharacterBits(int dataBits, bool parity, double stopBits) {
  return 1.0 + dataBits + (parity ? 1.0 : 0.0) + stopBits;
}

std::chrono::microseconds BurstGap(std::int64_t baudRate, double bitsPerCharacter) {
  if (baudRate <= 0 || !std::isfinite(bitsPerCharacter) || bitsPerCharacter <= 0) {
    return kBurstGapFloor;
  }
  // At 2400 bit/s 8N1 this is 3.5 * 10 * 1e6 / 2400 = 14583.33, rounded up to 14584 us.
  const double micros = std::ceil(3.5 * bitsPerCharacter * 1e6 / static_cast<double>(baudRate));
  // A gap of more than a day is no gap a line can mean; the cap keeps the cast defined.
  constexpr double kDay = 86400e6;
  const std::chrono::microseconds gap{static_cast<std::int64_t>(micros < kDay ? micros : kDay)};
  return gap > kBurstGapFloor ? gap : kBurstGapFloor;
}

std::optional<TReadBurst> TReadBursts::Add(std::string_view bytes, TBurstClock::time_point at) {
  if (bytes.empty()) return std::nullopt;
  std::optional<TReadBurst> ended;
  // A time earlier than Last gives a negative difference, which is below the gap, so the piece
  // joins the held burst.
  if (holding_ && at - held_.Last >= gap_) {
    ended = std::move(held_);
    holding_ = false;
  }
  if (!holding_) {
    held_ = TReadBurst{AnsiString(bytes), at, at};
    holding_ = true;
    return ended;
  }
  held_.Bytes.append(bytes);
  // Last only moves forward, so a piece read out of order never brings the deadline earlier.
  if (at > held_.Last) held_.Last = at;
  return ended;
}

std::optional<TReadBurst> TReadBursts::EndIfIdle(TBurstClock::time_point now) {
  if (!holding_ || now - held_.Last < gap_) return std::nullopt;
  return Flush();
}

std::optional<TReadBurst> TReadBursts::Flush() {
  if (!holding_) return std::nullopt;
  holding_ = false;
  // std::exchange leaves held_ empty, so a later burst does not start with old bytes.
  return std::exchange(held_, TReadBurst{});
}

std::optional<TBurstClock::time_point> TReadBursts::Deadline() const {
  if (!holding_) return std::nullopt;
  return held_.Last + gap_;
}
