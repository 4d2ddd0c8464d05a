#pragma once
// The system's error numbers of the serial layer, decoded: errno values on Linux
// (systemerrors_posix.cpp), GetLastError() values on Windows (systemerrors_win32.cpp). The callers
// that explain a port error (app/portadvice) ask here what a number means and what the system
// calls it, so that they never compare numbers of one system. All false for 0.
#include "support/ansistring.h"

namespace serial {

// The name leads to something that is not a serial line (the posix backend's ENOTTY).
bool IsNotSerialDeviceError(int systemError);
// This user may not open the device (EACCES, EPERM).
bool IsPermissionError(int systemError);
// Another program holds the port (EBUSY, EWOULDBLOCK; Windows: access denied, sharing violation).
bool IsBusyError(int systemError);
// At open: no device by that name (ENOENT, ENODEV, ENXIO; Windows: file or path not found).
bool IsMissingDeviceError(int systemError);
// During a transfer: the device went away (EIO, ENXIO, ENODEV, EPIPE; Windows: general failure,
// device not connected, bad command, broken pipe, device gone, not ready: the last is what a write
// gets under Wine when the pseudo-terminal behind the COM port loses its other end).
bool IsDeviceGoneError(int systemError);
// The port's handle is no longer valid (EBADF; Windows: invalid handle).
bool IsBadHandleError(int systemError);

// The system's description of the error number ("Permission denied"), thread-safe.
AnsiString SystemErrorText(int systemError);

}  // namespace serial
