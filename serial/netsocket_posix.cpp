// The socket calls of the network backend on Linux.
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "serial/netsocket.h"
#include "serial/systemerrors.h"

namespace serial::netsocket {
namespace {

int Errno() { return errno; }

int Descriptor(Socket socket) { return static_cast<int>(socket); }

// Restarts poll after EINTR with the full timeout again. Ready covers any revents, including
// POLLERR and POLLHUP, so the caller's next call finds out which.
TReady PollOne(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = poll(&p, 1, timeoutMs);
    if (n < 0 && Errno() == EINTR) continue;
    if (n < 0) return TReady::Failed;
    return n == 0 ? TReady::TimedOut : TReady::Ready;
  }
}

}  // namespace

int ClosedError() { return EPIPE; }
int TimedOutError() { return ETIMEDOUT; }
int CancelledError() { return ECANCELED; }
int ProtocolError() { return EPROTONOSUPPORT; }
int InvalidError() { return EINVAL; }

// The service is the port as a decimal string, hence AI_NUMERICSERV; AI_ADDRCONFIG leaves out
// families the machine has no address for. EAI_SYSTEM carries its cause in errno, and other codes
// go through ResolverError. The addresses are copied out, so the list outlives freeaddrinfo.
int Resolve(const AnsiString& host, int port, std::vector<TAddress>* addresses) {
  addresses->clear();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int result = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (result == EAI_SYSTEM) return Errno();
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

// The socket is non-blocking from creation, so connect normally answers EINPROGRESS and the
// outcome comes later from WaitWritable and ConnectResult. On every failure the descriptor is
// closed and *socket stays kNoSocket.
int StartConnect(const TAddress& address, Socket* socket) {
  *socket = kNoSocket;
  const int fd = ::socket(address.Family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return Errno();
  const int one = 1;
  if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) {
    const int error = Errno();
    close(fd);
    return error;
  }
  if (connect(fd, reinterpret_cast<const sockaddr*>(address.Bytes.data()),
              static_cast<socklen_t>(address.Bytes.size())) != 0 &&
      Errno() != EINPROGRESS) {
    const int error = Errno();
    close(fd);
    return error;
  }
  *socket = fd;
  return 0;
}

int ConnectResult(Socket socket) {
  int error = 0;
  socklen_t size = sizeof error;
  // SO_ERROR holds the pending error of the connect, 0 when it succeeded.
  if (getsockopt(Descriptor(socket), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return Errno();
  return error;
}

int Send(Socket socket, const char* bytes, std::size_t count, std::size_t* sent) {
  *sent = 0;
  for (;;) {
    // MSG_NOSIGNAL turns a send on a closed connection into EPIPE instead of SIGPIPE. A full send
    // buffer is no error: the result is 0 with *sent 0.
    const ssize_t n = ::send(Descriptor(socket), bytes, count, MSG_NOSIGNAL);
    if (n >= 0) {
      *sent = static_cast<std::size_t>(n);
      return 0;
    }
    const int error = Errno();
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) return 0;
    return error;
  }
}

int Receive(Socket socket, char* buffer, std::size_t count, std::size_t* got, bool* ended) {
  *got = 0;
  *ended = false;
  for (;;) {
    const ssize_t n = ::recv(Descriptor(socket), buffer, count, 0);
    if (n > 0) {
      *got = static_cast<std::size_t>(n);
      return 0;
    }
    // recv returns 0 both at the end of the stream and when count is 0, so only a non-empty
    // request can report the end.
    if (n == 0) {
      *ended = count > 0;
      return 0;
    }
    const int error = Errno();
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) return 0;
    return error;
  }
}

void Close(Socket socket) {
  if (socket != kNoSocket) close(Descriptor(socket));
}

int CreateWake(Wake* wake) {
  const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  *wake = fd < 0 ? kNoWake : fd;
  return fd < 0 ? Errno() : 0;
}

void RaiseWake(Wake wake) {
  const std::uint64_t one = 1;
  // Adds 1 to the eventfd counter, which stays readable until ClearWake reads it, so raising twice
  // is the same as raising once.
  if (write(static_cast<int>(wake), &one, sizeof one) < 0) return;  // already raised to the top
}

void ClearWake(Wake wake) {
  std::uint64_t count = 0;
  // The read returns the counter and zeroes it; it fails with EAGAIN when the counter is already
  // zero.
  if (read(static_cast<int>(wake), &count, sizeof count) < 0) return;  // was not raised
}

void CloseWake(Wake wake) {
  if (wake != kNoWake) close(static_cast<int>(wake));
}

TReady WaitReadable(Socket socket, Wake wake, Signal stop, int timeoutMs) {
  pollfd fds[3] = {
      {Descriptor(socket), POLLIN, 0}, {static_cast<int>(wake), POLLIN, 0}, {stop, POLLIN, 0}};
  // Without a stop signal the third slot is left out of the poll.
  const nfds_t count = stop == kNoSignal ? 2 : 3;
  for (;;) {
    const int n = poll(fds, count, timeoutMs);
    if (n < 0 && Errno() == EINTR) continue;
    if (n < 0) return TReady::Failed;
    if (n == 0) return TReady::TimedOut;
    // Stop is checked before the wake, and the wake before the socket. The wake is not cleared
    // here: the waiter calls ClearWake.
    if (count == 3 && (fds[2].revents & POLLIN) != 0) return TReady::Stopped;
    if ((fds[1].revents & POLLIN) != 0) return TReady::Woken;
    return TReady::Ready;  // readable, or hung up / failed: the receive tells which
  }
}

TReady WaitWritable(Socket socket, int timeoutMs) {
  return PollOne(Descriptor(socket), POLLOUT, timeoutMs);
}

bool SignalIsSet(Signal stop) {
  // A zero-timeout poll: an eventfd is readable while its counter is non-zero, and nothing is
  // read, so the signal stays set.
  return stop != kNoSignal && PollOne(stop, POLLIN, 0) == TReady::Ready;
}

}  // namespace serial::netsocket
