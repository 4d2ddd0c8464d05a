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
// The number that says "the device went away", for a caller that finds it gone without a failed
// call of its own (ENODEV; Windows: device not connected). IsDeviceGoneError holds for it.
int DeviceGoneError();
// The port's handle is no longer valid (EBADF; Windows: invalid handle).
bool IsBadHandleError(int systemError);

// Network ports (serial/platform_net.cpp):
// The adapter closed the connection: a reset, a broken pipe, an end of stream (ECONNRESET, EPIPE,
// ECONNABORTED, ENOTCONN, ESHUTDOWN; the WSA numbers of the same on Windows).
bool IsConnectionClosedError(int systemError);
// Nothing listens at the address (ECONNREFUSED; WSAECONNREFUSED).
bool IsConnectionRefusedError(int systemError);
// No answer in time (ETIMEDOUT; WSAETIMEDOUT).
bool IsTimedOutError(int systemError);
// The server at the address does not speak RFC 2217 (EPROTONOSUPPORT; WSAEPROTONOSUPPORT).
bool IsNotRfc2217Error(int systemError);
// The host name does not resolve: the number stands for the resolver's code, which
// SystemErrorText describes with the resolver's own message.
bool IsResolverError(int systemError);
// The number that stands for a resolver's code (getaddrinfo's result; on Windows the WSA number
// it returns, unchanged).
int ResolverError(int resolverCode);

// The system's description of the error number ("Permission denied"), thread-safe.
AnsiString SystemErrorText(int systemError);

}  // namespace serial
