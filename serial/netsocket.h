#pragma once
// The few socket calls of the network backend (serial/platform_net.cpp), one small file per
// system: BSD sockets on Linux (netsocket_posix.cpp), Winsock on Windows (netsocket_win32.cpp).
//
// How it works: sockets are non-blocking from their creation, with TCP_NODELAY (a short frame
// leaves at once) and without SIGPIPE. Every call returns 0 or the system's error number (errno,
// or WSAGetLastError() on Windows); a call that would block is no error: it reports nothing done.
// Resolver failures are numbers that serial/systemerrors.h describes with the resolver's own
// message. A Wake is a flag another thread raises to end a WaitReadable early (an eventfd, or an
// event on Windows); the waiter clears it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "serial/platform.h"
#include "support/ansistring.h"

namespace serial::netsocket {

using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;
using Wake = std::intptr_t;
inline constexpr Wake kNoWake = -1;

// The error numbers this system gives the backend's own faults.
int ClosedError();     // the adapter closed the connection (EPIPE; WSAECONNRESET)
int TimedOutError();   // no answer in time (ETIMEDOUT; WSAETIMEDOUT)
int CancelledError();  // stopped by an abort (ECANCELED; ERROR_OPERATION_ABORTED)
int ProtocolError();   // the server does not speak RFC 2217 (EPROTONOSUPPORT; WSAEPROTONOSUPPORT)
int InvalidError();    // a malformed name or a line setting that cannot be had (EINVAL; 87)

// One address to connect to, as the resolver gave it.
struct TAddress {
  std::vector<unsigned char> Bytes;  // the socket address
  int Family = 0;
};

// Resolves host (a name or an address) for TCP on port; the addresses in the resolver's order.
int Resolve(const AnsiString& host, int port, std::vector<TAddress>* addresses);
// Creates a socket for the address and starts connecting; *socket is kNoSocket on failure.
int StartConnect(const TAddress& address, Socket* socket);
// The outcome of a connect that WaitWritable reported: 0 connected, else why not.
int ConnectResult(Socket socket);
// Sends what the socket takes now; *sent is 0 when it takes nothing yet.
int Send(Socket socket, const char* bytes, std::size_t count, std::size_t* sent);
// Receives what is there; *got is 0 and *ended false when nothing is there yet, *ended true at
// the end of the stream.
int Receive(Socket socket, char* buffer, std::size_t count, std::size_t* got, bool* ended);
void Close(Socket socket);

int CreateWake(Wake* wake);
void RaiseWake(Wake wake);
void ClearWake(Wake wake);
void CloseWake(Wake wake);

enum class TReady { Ready, Woken, Stopped, TimedOut, Failed };
// Waits until the socket has bytes (or its end) to read, wake is raised or stop (a signal of the
// platform seam, or kNoSignal) is set; timeoutMs -1 waits without end. One thread at a time waits
// to read a socket.
TReady WaitReadable(Socket socket, Wake wake, Signal stop, int timeoutMs);
// Waits until the socket takes bytes again or its connect has ended, at most timeoutMs.
TReady WaitWritable(Socket socket, int timeoutMs);
// True when the platform signal is set (it stays set).
bool SignalIsSet(Signal stop);

}  // namespace serial::netsocket
