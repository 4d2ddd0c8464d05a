#pragma once
// Port discovery and the shared steps of opening a port.
//
// How it works: the machine's serial ports are the entries of the sysfs tty class that are bound
// to a driver (a "device/driver" link); a ttyS port whose UART type reads 0 (unknown: no chip
// behind it) is left out. Each is listed as /dev/NAME. Virtual ports are the symbolic links of
// the virtual ports folder that point to an existing character device, listed by the link's own
// full path. Both kinds are sorted together with the string list's sort. Reading a folder that is
// missing or unreadable lists nothing from it and reports nothing.
//
// Opening: PortSettingsNumeric is the numeric check that comes first; ApplyPortSettings hands the
// port name, speed, parity, events, flow control, data bits and stop bits to the port in that
// order and opens it when it is not connected. The window adds its messages and label around it.
#include "support/ansistring.h"

class TComPort;
class TStringList;

// Where discovery looks. Tests point both at folders of their own.
struct TPortRoots {
  AnsiString SysClassTty;   // "/sys/class/tty" unless LEDTEST_SYS_CLASS_TTY is set
  AnsiString VirtualPorts;  // VirtualPortsFolder()
};

// $XDG_RUNTIME_DIR/ledtest/ports, or /tmp/ledtest-<uid>/ports when XDG_RUNTIME_DIR is unset or
// empty. No trailing "/". The folder is not created here.
AnsiString VirtualPortsFolder();

// Creates the virtual ports folder (and its parents) with mode 0700 when missing. Returns false
// when it cannot be created.
bool EnsureVirtualPortsFolder();

// The roots the program uses: the machine's tty class (overridable through the environment
// variable LEDTEST_SYS_CLASS_TTY, so scripts and tests can hide the machine's real ports) and
// VirtualPortsFolder(), unless SetPortRoots replaced them.
TPortRoots CurrentPortRoots();
// Replaces the roots for every later enumports call; returns the previous ones.
TPortRoots SetPortRoots(const TPortRoots& roots);
// Forgets a replacement: back to the environment-derived roots.
void ResetPortRoots();

// enumports: clears list and fills it with the port names found under CurrentPortRoots(), sorted.
void enumports(TStringList& list);
// The same under explicit roots.
void EnumPortsIn(const TPortRoots& roots, TStringList& list);

// Step 1 of opening: each of the three texts (speed, data bits, stop bits, checked in this order)
// passes isnumeric. May raise EOverflow for a text beyond the floating range (as isnumeric does).
bool PortSettingsNumeric(const AnsiString& baudText, const AnsiString& dataBitsText,
                         const AnsiString& stopBitsText);

// Steps 2 to 9 of opening: Port := portName; BaudRate from TextToInt(baudText) (the table of
// standard speeds, otherwise brCustom with CustomBaudRate); no parity, check off; all ten events;
// flow control OutCTSFlow, OutDSRFlow off, DTR and RTS disabled, XonXoffOut, XonXoffIn off (in this
// order); DataBits from TextToInt(dataBitsText) (5, 6, 7, else eight); StopBits from stopBitsText
// compared as text ("1", "1.5", else two); OpenPort when not Connected.
// Raises what fails: EConvertError from TextToInt, or the serial layer's EComPort. Settings applied
// before the failure stay applied.
void ApplyPortSettings(TComPort& port, const AnsiString& portName, const AnsiString& baudText,
                       const AnsiString& dataBitsText, const AnsiString& stopBitsText);
