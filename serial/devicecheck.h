#pragma once
// What the serial layer can tell about a device name without opening it.
//
// How it works: a name that does not start with "/" names a device under "/dev/" (DevicePath).
// CheckSerialDevice looks at what the name leads to (symbolic links followed) and refuses, before
// anything is opened, what is not a character device and the terminals that are not serial lines:
// the controlling terminal /dev/tty, the virtual consoles /dev/tty0../dev/tty63, /dev/console and
// /dev/ptmx, and the devices the kernel writes its console to (the names in the tty class's
// console/active, such as ttyS0 on a machine booted with console=ttyS0): a display there would
// get the boot and kernel messages, and the console's login would read what it answers. All by
// device number, so a link to one of them is refused too. The posix backend's Open runs this
// check first and fails a refused name with ENOTTY. A name that leads nowhere is not refused
// here: opening it reports the system's own error.
//
// The other queries serve the messages and the lost-device watch of the callers: the group that
// owns a device, the processes that hold it open (as far as /proc shows them), and an identity of
// what a name leads to now. None of them raises; a query that cannot be answered gives the empty
// result and changes nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "support/ansistring.h"

namespace serial {

enum class TDeviceRefusal {
  None,                // a character device that may be a serial line, or nothing at all
  NotCharacterDevice,  // a regular file, a folder, a pipe, a socket, a block device
  NotSerialTerminal,   // /dev/tty, /dev/tty0../dev/tty63, /dev/console, /dev/ptmx
  SystemConsole,       // a device the system console writes to (console/active of the tty class)
};

// The tty class of the machine's sysfs; tests pass a folder of their own instead.
inline constexpr const char* kSystemTtyClass = "/sys/class/tty";

// The path a device name stands for: the name itself when it starts with "/", else "/dev/" + name.
AnsiString DevicePath(const AnsiString& name);

// ttyClass: where the console's devices are read (ttyClass/console/active names them,
// ttyClass/NAME/dev holds each one's "major:minor"). A class that cannot be read names none.
TDeviceRefusal CheckSerialDevice(const AnsiString& name,
                                 const AnsiString& ttyClass = kSystemTtyClass);

// The tty names the system console writes to ("tty0", "ttyS0"), as ttyClass/console/active lists
// them; none when it cannot be read (or on a system without one).
std::vector<AnsiString> SystemConsoleNames(const AnsiString& ttyClass = kSystemTtyClass);

// The name of the group that owns the device the name leads to ("dialout"), or empty.
AnsiString DeviceGroupName(const AnsiString& name);

// A process that holds a device open.
struct TDeviceHolder {
  int Pid = 0;
  AnsiString Program;  // the process's command name (/proc/PID/comm)
};
// The processes other than this one that hold the device open, as far as /proc lets this user
// see them (at most a few; none when nothing can be read).
std::vector<TDeviceHolder> DeviceHolders(const AnsiString& name, std::size_t most = 4);

// What a name leads to now: the character device's number, 0 when the name leads to no
// character device.
std::uint64_t DeviceIdentity(const AnsiString& name);

// For a device with a stable name under /dev/serial/by-id (a USB adapter), that name; else empty.
AnsiString StableDeviceName(const AnsiString& name);

}  // namespace serial
