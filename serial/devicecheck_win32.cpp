// What the serial layer can tell about a device name without opening it, on Windows: a COM port
// name is its own path, nothing is refused before opening (CreateFileW and GetCommState answer
// for the name), and there are no device groups, /proc holders or stable names to report.
#include "serial/devicecheck.h"

namespace serial {

AnsiString DevicePath(const AnsiString& name) { return name; }
TDeviceRefusal CheckSerialDevice(const AnsiString&, const AnsiString&) {
  return TDeviceRefusal::None;
}
std::vector<AnsiString> SystemConsoleNames(const AnsiString&) { return {}; }
AnsiString DeviceGroupName(const AnsiString&) { return AnsiString(); }
std::vector<TDeviceHolder> DeviceHolders(const AnsiString&, std::size_t) { return {}; }
std::uint64_t DeviceIdentity(const AnsiString&) { return 0; }
AnsiString StableDeviceName(const AnsiString&) { return AnsiString(); }

}  // namespace serial
