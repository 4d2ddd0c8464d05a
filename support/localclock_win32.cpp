// The local clock on Windows: localtime_s of the C runtime.
#include <ctime>

#include "support/localclock.h"

TLocalTime LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_s(&local, &now) != 0) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec > 59 ? 59 : local.tm_sec,
          local.tm_wday};
}
