// The socket calls of the network backend on Windows: Winsock, started once. A socket waits to be
// read through an event of its own (WSAEventSelect for FD_READ and FD_CLOSE), waited together with
// the wake and the stop signal; waiting to write uses select, whose except set reports a connect
// that failed.
// The seam's constants first: <windows.h> defines the same names as macros of the same values.
#include "serial/netsocket.h"
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on

#include <map>
#include <mutex>
#include <string>

#include "serial/systemerrors.h"

namespace serial::netsocket {
namespace {

SOCKET Native(Socket socket) { return static_cast<SOCKET>(socket); }
HANDLE NativeHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// WSAStartup runs once, inside a thread-safe static initialiser. Its result is kept, so a failed
// start is returned again by every later Resolve and StartConnect.
int Started() {
  static const int result = [] {
    WSADATA data{};
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  return result;
}

// The read event of each socket that has waited to be read.
std::mutex g_eventsMutex;
// Keyed by socket value. The mutex guards the map because ReadEvent and Close may run on different
// threads.
std::map<Socket, WSAEVENT> g_events;

// Made on a socket's first wait and reused after that. On a failure nothing is stored, so the next
// wait tries again.
WSAEVENT ReadEvent(Socket socket) {
  std::lock_guard lock(g_eventsMutex);
  auto it = g_events.find(socket);
  if (it != g_events.end()) return it->second;
  WSAEVENT event = WSACreateEvent();
  if (event == WSA_INVALID_EVENT) return event;
  if (WSAEventSelect(Native(socket), event, FD_READ | FD_CLOSE) != 0) {
    WSACloseEvent(event);
    return WSA_INVALID_EVENT;
  }
  g_events[socket] = event;
  return event;
}

}  // namespace

int ClosedError() { return WSAECONNRESET; }
int TimedOutError() { return WSAETIMEDOUT; }
// CancelledError and InvalidError give Win32 system error numbers, not Winsock ones.
int CancelledError() { return ERROR_OPERATION_ABORTED; }
int ProtocolError() { return WSAEPROTONOSUPPORT; }
int InvalidError() { return ERROR_INVALID_PARAMETER; }

int Resolve(const AnsiString& host, int port, std::vector<TAddress>* addresses) {
  addresses->clear();
  if (const int error = Started()) return error;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  // Unlike the Linux resolver, this one asks for no AI_ADDRCONFIG and has no EAI_SYSTEM case:
  // every non-zero result goes to ResolverError.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int result = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (result != 0) return ResolverError(result);
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    TAddress address;
    const auto* bytes = reinterpret_cast<const unsigned char*>(a->ai_addr);
    address.Bytes.assign(bytes, bytes + a->ai_addrlen);
    address.Family = a->ai_family;
    addresses->push_back(std::move(address));
  }
  freeaddrinfo(found);
  return 0;
}

int StartConnect(const TAddress& address, Socket* socket) {
  *socket = kNoSocket;
  if (const int error = Started()) return error;
  const SOCKET s = ::socket(address.Family, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return WSAGetLastError();
  u_long nonBlocking = 1;
  const BOOL one = TRUE;
  // The socket is made non-blocking after creation, with FIONBIO; a failure here or in TCP_NODELAY
  // closes it.
  if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0 ||
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one) !=
          0) {
    const int error = WSAGetLastError();
    closesocket(s);
    return error;
  }
  // A non-blocking connect that is still in progress reports WSAEWOULDBLOCK, the Winsock
  // counterpart of EINPROGRESS.
  if (connect(s, reinterpret_cast<const sockaddr*>(address.Bytes.data()),
              static_cast<int>(address.Bytes.size())) != 0 &&
      WSAGetLastError() != WSAEWOULDBLOCK) {
    const int error = WSAGetLastError();
    closesocket(s);
    return error;
  }
  *socket = static_cast<Socket>(s);
  return 0;
}

int ConnectResult(Socket socket) {
  int error = 0;
  int size = sizeof error;
  if (getsockopt(Native(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) !=
      0) {
    return WSAGetLastError();
  }
  return error;
}

int Send(Socket socket, const char* bytes, std::size_t count, std::size_t* sent) {
  *sent = 0;
  // send and recv take an int count, so one call moves at most 0x40000000 bytes, and a larger
  // request reports only the part sent. There is no EINTR loop here.
  const int size = static_cast<int>(count > 0x40000000u ? 0x40000000u : count);
  const int n = ::send(Native(socket), bytes, size, 0);
  if (n != SOCKET_ERROR) {
    *sent = static_cast<std::size_t>(n);
    return 0;
  }
  const int error = WSAGetLastError();
  return error == WSAEWOULDBLOCK ? 0 : error;
}

int Receive(Socket socket, char* buffer, std::size_t count, std::size_t* got, bool* ended) {
  *got = 0;
  *ended = false;
  const int size = static_cast<int>(count > 0x40000000u ? 0x40000000u : count);
  const int n = ::recv(Native(socket), buffer, size, 0);
  if (n > 0) {
    *got = static_cast<std::size_t>(n);
    return 0;
  }
  // A zero-byte request also returns 0, so only a non-empty one reports the end of the stream.
  if (n == 0) {
    *ended = count > 0;
    return 0;
  }
  const int error = WSAGetLastError();
  return error == WSAEWOULDBLOCK ? 0 : error;
}

void Close(Socket socket) {
  if (socket == kNoSocket) return;
  {
    // The read event is closed and forgotten before closesocket, so a later socket with the same
    // value gets a fresh event.
    std::lock_guard lock(g_eventsMutex);
    auto it = g_events.find(socket);
    if (it != g_events.end()) {
      WSACloseEvent(it->second);
      g_events.erase(it);
    }
  }
  closesocket(Native(socket));
}

int CreateWake(Wake* wake) {
  // A manual-reset event that starts unset, so a raise lasts until ClearWake resets it.
  const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  *wake = event == nullptr ? kNoWake : reinterpret_cast<Wake>(event);
  return event == nullptr ? static_cast<int>(GetLastError()) : 0;
}

void RaiseWake(Wake wake) { SetEvent(NativeHandle(wake)); }
void ClearWake(Wake wake) { ResetEvent(NativeHandle(wake)); }

void CloseWake(Wake wake) {
  if (wake != kNoWake) CloseHandle(NativeHandle(wake));
}

TReady WaitReadable(Socket socket, Wake wake, Signal stop, int timeoutMs) {
  const WSAEVENT readEvent = ReadEvent(socket);
  if (readEvent == WSA_INVALID_EVENT) return TReady::Failed;
  // LongToHandle turns the platform Signal into its event handle. WaitForMultipleObjects reports
  // the lowest signalled index, so socket readiness wins over the wake, and the wake wins over
  // stop.
  HANDLE handles[3] = {readEvent, NativeHandle(wake), LongToHandle(stop)};
  const DWORD count = stop == kNoSignal ? 2 : 3;
  // Any negative timeout waits with INFINITE.
  const DWORD which = WaitForMultipleObjects(
      count, handles, FALSE, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
  if (which == WAIT_TIMEOUT) return TReady::TimedOut;
  if (which == WAIT_OBJECT_0 + 2) return TReady::Stopped;
  if (which == WAIT_OBJECT_0 + 1) return TReady::Woken;
  // WAIT_FAILED and every other result end as Failed.
  if (which != WAIT_OBJECT_0) return TReady::Failed;
  WSANETWORKEVENTS happened{};
  // Resetting the event lets the next wait block until the socket reports FD_READ or FD_CLOSE
  // again.
  WSAEnumNetworkEvents(Native(socket), readEvent, &happened);  // clears the event
  return TReady::Ready;
}

TReady WaitWritable(Socket socket, int timeoutMs) {
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(Native(socket), &writable);
  FD_SET(Native(socket), &failed);
  // Example: 2500 ms becomes 2 s and 500000 us. A negative timeout passes no limit, so select
  // waits without end; Winsock ignores select's first argument.
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  const int n = select(0, nullptr, &writable, &failed, timeoutMs < 0 ? nullptr : &limit);
  if (n == SOCKET_ERROR) return TReady::Failed;
  // Ready covers both a socket that turned writable and one in the except set, where a failed
  // connect lands; ConnectResult tells them apart.
  return n == 0 ? TReady::TimedOut : TReady::Ready;
}

bool SignalIsSet(Signal stop) {
  // A zero wait on the manual-reset event tests it without resetting it.
  return stop != kNoSignal && WaitForSingleObject(LongToHandle(stop), 0) == WAIT_OBJECT_0;
}

}  // namespace serial::netsocket
