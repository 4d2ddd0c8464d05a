#pragma once
// The network backend of the serial platform seam (serial/platform_net.cpp) and what the callers
// need to know of it.
//
// How it works: the backend serves the port names of serial/netportname.h on both systems. The
// machine's own backend keeps every other name; DefaultPlatform() (serial/platform_route.cpp)
// hands each name and each handle to the one that owns it. Network handles are numbers from
// kFirstNetworkHandle up, never a descriptor or a Windows handle value.
#include <functional>

#include "serial/platform.h"
#include "support/ansistring.h"

namespace serial {

inline constexpr Handle kFirstNetworkHandle = 0x40000000;
inline bool IsNetworkHandle(Handle handle) { return handle >= kFirstNetworkHandle; }

// The backend for network ports.
Platform& NetworkPlatform();
// The machine's own backend (posix or Win32).
Platform& SystemPlatform();

// How long an open may take to connect and agree on the Telnet options, in milliseconds.
inline constexpr int kNetworkOpenTimeoutMs = 5000;

// Ends every network open that is connecting or negotiating now: it fails with the system's
// "cancelled" number (ECANCELED). Opens started later are not touched. Any thread.
void AbortNetworkOpens();

// A call made about every 20 ms by an open while it connects and negotiates, on the opening
// thread (a window runs its painting there, and may call AbortNetworkOpens). Empty: none. Set it
// before any port opens; it must not open or close ports.
void SetNetworkOpenPump(std::function<void()> pump);

// A line setting that an RFC 2217 server set to another value than the one asked for.
struct TSettingRefusal {
  AnsiString Setting;  // "speed", "data bits", "parity", "stop bits", "flow control", "DTR", "RTS"
  AnsiString Asked;    // as the operator writes it: "19200", "8", "none", "1.5", "on", ...
  AnsiString Got;
  int SystemError = 0;  // the number the failing call returned
};

// The refusal that the last failing settings call of this thread reported, when the number is
// the one that call returned (then taken: a second call gives nothing); else an empty record.
TSettingRefusal TakeSettingRefusal(int systemError);

}  // namespace serial
