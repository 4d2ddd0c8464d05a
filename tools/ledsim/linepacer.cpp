/*
 * Paces delivery of bytes: freeNs_ moves ahead one character time per TakeOne, and Due counts the
 * whole characters that have passed since then.
 */
#include "tools/ledsim/linepacer.h"

#include <algorithm>

namespace ledsim {

namespace {
constexpr std::int64_t kBatchNs = 2000000;
}

TLinePacer::TLinePacer(std::int64_t characterNs)
    : characterNs_(std::max<std::int64_t>(1, characterNs)) {}

void TLinePacer::Start(std::int64_t nowNs) { freeNs_ = std::max(freeNs_, nowNs); }

std::size_t TLinePacer::Due(std::int64_t nowNs, std::size_t max) const {
  if (nowNs < freeNs_ + characterNs_) return 0;
  const auto due = static_cast<std::size_t>((nowNs - freeNs_) / characterNs_);
  return std::min(due, max);
}

std::int64_t TLinePacer::TakeOne() {
  freeNs_ += characterNs_;
  return freeNs_;
}

std::int64_t TLinePacer::NextNs() const {
  // Rounds two milliseconds down to whole characters: 300000 ns gives 1800000 (six characters),
  // and a character longer than two milliseconds waits one character.
  return freeNs_ + std::max(characterNs_, kBatchNs - kBatchNs % characterNs_);
}

}  // namespace ledsim
