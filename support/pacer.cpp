// The chained pauses of TPacer (support/precisesleep.h): deadlines only, the same on every system.
#include "support/precisesleep.h"

namespace precisesleep {

std::int64_t TPacer::NextDeadlineNs(int milliseconds) {
  const std::int64_t now = NowNs();
  const std::int64_t start = chained_ ? lastDeadlineNs_ : now;
  const std::int64_t length =
      milliseconds > 0 ? static_cast<std::int64_t>(milliseconds) * 1000000 : 0;
  lastDeadlineNs_ = start + length;
  chained_ = true;
  return lastDeadlineNs_;
}

}  // namespace precisesleep
