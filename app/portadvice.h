#pragma once
// What the window and ledsend add after a serial-layer message: the system's description of the
// error number and, for the common cases, what to do about it.
//
// How it works: PortErrorAdvice looks at the failing step (the message code of the serial layer:
// 1 opening, 2 writing, 3 reading, other codes the settings) and the error number, and asks the
// serial layer about the device (serial/devicecheck.h) where that helps:
//   - a name refused before opening (not a character device, a terminal that is no serial
//     line, or the system console): why it is not a serial port;
//   - permission denied: the device's group and the usermod command, then log out and in;
//   - busy (another program holds the port): which programs and process ids, when /proc shows
//     them;
//   - no such device at the open: "unplugged?" and the ports that do exist (app/ports.h);
//   - a write or read that meets a vanished device, or a port that was closed because its device
//     went away (deviceLost): "device disconnected"; a port that is not open (it never opened,
//     or was closed) says so instead.
// A network port (serial/netportname.h) gets the advice of a connection instead: a name that is
// not well formed, nothing listening, a host name that does not resolve, no answer in time, a
// server that does not speak RFC 2217 (with tcp:// as the way out), the adapter closing the
// connection, and a line setting the adapter kept at another value (both values).
// The remedies are application texts (AppText), so the Chinese catalogue translates them; the
// system's description is strerror's. Nothing here raises; a query that fails leaves its part out.
#include <exception>

#include "app/ports.h"
#include "support/ansistring.h"

// The advice for a failure of step portErrorCode with the system error number, for the port name
// as the operator gave it. The ports listed for a missing device are those under roots (the
// program's, CurrentPortRoots(), when null). deviceLost: the port had been open and was closed
// because its device went away. Empty when there is nothing to add.
AnsiString PortErrorAdvice(int portErrorCode, const AnsiString& portName, int systemError,
                           const TPortRoots* roots = nullptr, bool deviceLost = false);

// The advice for an error raised while using the port: PortErrorAdvice of an EComPort that
// carries a system error number, else empty.
AnsiString PortErrorAdviceOf(const std::exception_ptr& error, const AnsiString& portName,
                             const TPortRoots* roots = nullptr, bool deviceLost = false);

// True for the error numbers that mean the device has gone away (EIO, ENXIO, ENODEV, EPIPE).
bool DeviceGoneError(int systemError);

// The text "device disconnected" in the operator's language.
AnsiString DeviceDisconnectedText();

// The text "Connection closed by the adapter." in the operator's language.
AnsiString ConnectionClosedText();
