// The serial layer's error numbers on Linux: errno values.
#include <netdb.h>

#include <cerrno>

#include "serial/systemerrors.h"
#include "support/readablefile.h"

namespace serial {

bool IsNotSerialDeviceError(int e) { return e == ENOTTY; }
bool IsPermissionError(int e) { return e == EACCES || e == EPERM; }
bool IsBusyError(int e) { return e == EBUSY || e == EWOULDBLOCK; }
bool IsMissingDeviceError(int e) { return e == ENOENT || e == ENODEV || e == ENXIO; }
bool IsDeviceGoneError(int e) { return e == EIO || e == ENXIO || e == ENODEV || e == EPIPE; }
int DeviceGoneError() { return ENODEV; }
bool IsBadHandleError(int e) { return e == EBADF; }

namespace {
// Resolver codes are small negative numbers; they are kept above every errno value.
constexpr int kResolverBase = 100000;
}  // namespace

bool IsConnectionClosedError(int e) {
  return e == ECONNRESET || e == EPIPE || e == ECONNABORTED || e == ENOTCONN || e == ESHUTDOWN;
}
bool IsConnectionRefusedError(int e) { return e == ECONNREFUSED; }
bool IsTimedOutError(int e) { return e == ETIMEDOUT; }
bool IsNotRfc2217Error(int e) { return e == EPROTONOSUPPORT; }
bool IsResolverError(int e) { return e > kResolverBase && e < kResolverBase + 1000; }
int ResolverError(int resolverCode) { return kResolverBase - resolverCode; }

AnsiString SystemErrorText(int systemError) {
  if (IsResolverError(systemError)) {
    // gai_strerror gives texts of its own table, never changed: safe from any thread.
    return gai_strerror(kResolverBase - systemError);  // NOLINT(concurrency-mt-unsafe)
  }
  return ErrorNumberText(systemError);
}

}  // namespace serial
