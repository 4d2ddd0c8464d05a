#pragma once
// Port discovery and the shared steps of opening a port.
//
// How it works: the machine's serial ports are the entries of the sysfs tty class that are bound
// to a driver (a "device/driver" link); a ttyS port whose UART type reads 0 (unknown: no chip
// behind it) is left out, and so are the devices the system console writes to (console/active of
// the same tty class, serial/devicecheck.h). Each is listed as /dev/NAME. The tty class is read
// through udev's enumeration (support/devicewatch.h) when it is the machine's own and udev can be
// used, else from the folder. Virtual ports are the symbolic links of the virtual ports folder that
// point to an existing character device and are not stale (app/virtuallinks.h) nor refused by the
// serial layer (a console, a terminal that is no serial line), listed by the link's own full path.
// Both kinds are sorted together in the string list's order (COM ports, the names of Windows,
// come first by number: ports.cpp). Reading a folder that is missing or unreadable lists nothing
// from it and reports nothing.
//
// The virtual ports folder is $XDG_RUNTIME_DIR/ledtest/ports, taken only when XDG_RUNTIME_DIR is
// absolute, an existing folder and the user's own; else, or when that folder is not safe,
// /tmp/ledtest-<uid>/ports. Safe means: each level below the base is a real folder (not a link),
// owned by the user and not writable by group or others.
//
// Opening: PortSettingsNumeric is the numeric check that comes first; ApplyPortSettings hands the
// port name, speed, parity, events, flow control, data bits and stop bits to the port in that
// order and opens it when it is not connected. The window adds its messages and label around it.
#include <vector>

#include "support/ansistring.h"

class TComPort;
class TStringList;

// Where discovery looks. Tests point both at folders of their own.
struct TPortRoots {
  AnsiString SysClassTty;   // "/sys/class/tty" unless LEDTEST_SYS_CLASS_TTY is set
  AnsiString VirtualPorts;  // VirtualPortsFolder()
  // Read the machine's tty class through udev (only when SysClassTty is "/sys/class/tty"), and
  // the window listens to udev's device events.
  bool Udev = true;
};

// The virtual ports folder to use, and why others were refused (one line each, in the order they
// were looked at; the chosen folder may still come after a refused one). Folder is empty when no
// safe folder exists. With create, the missing levels are made (mode 0700) and then checked.
struct TPortsFolderChoice {
  AnsiString Folder;
  std::vector<AnsiString> Refused;
};
TPortsFolderChoice ChooseVirtualPortsFolder(bool create);

// Why a virtual ports folder in use is no longer safe, by the rule above, for the folder and the
// level above it (someone made it writable by others, or put a link in its place); empty while
// it is safe, and for a folder that is missing or empty. Changes nothing.
AnsiString UnsafePortsFolder(const AnsiString& folder);

// ChooseVirtualPortsFolder(false).Folder: no trailing "/"; not created here; empty when none is
// safe.
AnsiString VirtualPortsFolder();

// Creates the virtual ports folder (and its parents) with mode 0700 when missing. Returns false
// when no safe folder can be had (ChooseVirtualPortsFolder(true) says why).
bool EnsureVirtualPortsFolder();

// The roots the program uses: the machine's tty class (overridable through the environment
// variable LEDTEST_SYS_CLASS_TTY, so scripts and tests can hide the machine's real ports) and
// VirtualPortsFolder(), read afresh at each call. Code that tests point elsewhere takes its roots
// as a parameter (EnumPortsIn, PortErrorAdviceOf, TmainOptions::PortRoots).
TPortRoots CurrentPortRoots();

// enumports: clears list and fills it with the port names found under CurrentPortRoots(), sorted.
void enumports(TStringList& list);
// The same under explicit roots.
void EnumPortsIn(const TPortRoots& roots, TStringList& list);

// What is known about a listed port, one fact a line (GBK, in the operator's language): product,
// maker, serial number and /dev/serial/by-id name for a device udev knows; "virtual display" for
// a link published by the virtual display, "virtual port" and its target for one made by hand.
// Empty when nothing is known.
std::vector<AnsiString> DescribePort(const AnsiString& path);

// True when path is a stale link of the virtual ports folder (app/virtuallinks.h).
bool IsStaleVirtualPort(const AnsiString& path);

// Step 1 of opening: each of the three texts (speed, data bits, stop bits, checked in this order)
// passes isnumeric. May raise EOverflow for a text beyond the floating range (as isnumeric does).
bool PortSettingsNumeric(const AnsiString& baudText, const AnsiString& dataBitsText,
                         const AnsiString& stopBitsText);

// Why the port cannot take these texts of the setting lists, naming the value and the reason (in
// the operator's language), checked in this order: a speed that is no number, no whole number or
// below 1 or beyond 2147483647; data bits that are no number or no whole number; stop bits that
// are no number; 1.5 stop bits with other than 5 data bits. Empty when none of these holds (the
// device may still refuse the record). May raise EOverflow for a text beyond the floating range
// (as isnumeric does).
AnsiString RefusedPortSettings(const AnsiString& baudText, const AnsiString& dataBitsText,
                               const AnsiString& stopBitsText);

// The levels the DTR and RTS lines are held at while the port is open. Low is what a model that
// does not name them gets.
struct TModemLineLevels {
  bool DTRHigh = false;
  bool RTSHigh = false;
};

// Steps 2 to 9 of opening: Port := portName; BaudRate from TextToInt(baudText) (the table of
// standard speeds, otherwise brCustom with CustomBaudRate); no parity, check off; all ten events;
// flow control OutCTSFlow, OutDSRFlow off, DTR and RTS disabled (low) or enabled (high) as lines
// says, XonXoffOut, XonXoffIn off (in this order); DataBits from TextToInt(dataBitsText) (5, 6, 7,
// else eight); StopBits from stopBitsText compared as text ("1", "1.5", else two); OpenPort when
// not Connected.
// The line settings go to an open port as one record (TComPort::BeginUpdate/EndUpdate).
// Raises what fails: EConvertError from TextToInt (before any line setting changes), or the
// serial layer's EComPort; a stale virtual link (whose pseudo-terminal number may now be another
// program's) raises Exception before anything is opened. A record the open device refuses
// (EComPort 7) leaves the port open with the line settings it had.
void ApplyPortSettings(TComPort& port, const AnsiString& portName, const AnsiString& baudText,
                       const AnsiString& dataBitsText, const AnsiString& stopBitsText,
                       TModemLineLevels lines = {});
