// The serial layer's error numbers on Linux: errno values.
#include <cerrno>

#include "serial/systemerrors.h"
#include "support/readablefile.h"

namespace serial {

bool IsNotSerialDeviceError(int e) { return e == ENOTTY; }
bool IsPermissionError(int e) { return e == EACCES || e == EPERM; }
bool IsBusyError(int e) { return e == EBUSY || e == EWOULDBLOCK; }
bool IsMissingDeviceError(int e) { return e == ENOENT || e == ENODEV || e == ENXIO; }
bool IsDeviceGoneError(int e) { return e == EIO || e == ENXIO || e == ENODEV || e == EPIPE; }
bool IsBadHandleError(int e) { return e == EBADF; }

AnsiString SystemErrorText(int systemError) { return ErrorNumberText(systemError); }

}  // namespace serial
