// The serial layer's error numbers on Windows: GetLastError() values, described by the system's
// message text (support/wintext.h) in the code page of the tool.
#include <winsock2.h>
// clang-format off
#include <windows.h>
// clang-format on

#include "serial/systemerrors.h"
#include "support/wintext.h"

namespace serial {

bool IsNotSerialDeviceError(int) { return false; }  // Windows has no such refusal before opening
bool IsPermissionError(int) { return false; }       // a COM port refused with access denied is held
bool IsBusyError(int e) { return e == ERROR_ACCESS_DENIED || e == ERROR_SHARING_VIOLATION; }
bool IsMissingDeviceError(int e) { return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND; }
bool IsDeviceGoneError(int e) {
  return e == ERROR_GEN_FAILURE || e == ERROR_DEVICE_NOT_CONNECTED || e == ERROR_BAD_COMMAND ||
         e == ERROR_BROKEN_PIPE || e == ERROR_DEV_NOT_EXIST || e == ERROR_NOT_READY;
}
int DeviceGoneError() { return ERROR_DEVICE_NOT_CONNECTED; }
bool IsBadHandleError(int e) { return e == ERROR_INVALID_HANDLE; }

bool IsConnectionClosedError(int e) {
  return e == WSAECONNRESET || e == WSAECONNABORTED || e == WSAENOTCONN || e == WSAESHUTDOWN ||
         e == WSAEDISCON;
}
bool IsConnectionRefusedError(int e) { return e == WSAECONNREFUSED; }
bool IsTimedOutError(int e) { return e == WSAETIMEDOUT; }
bool IsNotRfc2217Error(int e) { return e == WSAEPROTONOSUPPORT; }
bool IsResolverError(int e) {
  return e == WSAHOST_NOT_FOUND || e == WSATRY_AGAIN || e == WSANO_RECOVERY || e == WSANO_DATA;
}
int ResolverError(int resolverCode) { return resolverCode; }

AnsiString SystemErrorText(int systemError) {
  return wintext::SystemMessage(static_cast<unsigned long>(systemError));
}

}  // namespace serial
