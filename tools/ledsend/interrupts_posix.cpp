// ledsend's interrupts and standard streams on Linux (tools/ledsend/interrupts.h): signal
// handlers that write to eventfds, and a watcher thread that runs the abort.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>

#include "tools/ledsend/interrupts.h"

namespace ledsend {
namespace {

std::atomic<int> g_wakeFd{-1};
std::atomic<int> g_watchFd{-1};

// One eventfd write; errno is kept, as a handler must.
void Raise(int fd) {
  if (fd < 0) return;
  const int saved = errno;
  const std::uint64_t one = 1;
  (void)!write(fd, &one, sizeof one);
  errno = saved;
}

}  // namespace

// The handler's view of the instance: the signal's count.
class TInterruptsAccess {
 public:
  static void Note(int signal) { TInterrupts::Note(signal); }
};

namespace {

extern "C" void OnSignal(int signal) {
  TInterruptsAccess::Note(signal);
  Raise(g_wakeFd.load());
  Raise(g_watchFd.load());
}

}  // namespace

TInterrupts::TInterrupts() {
  watchFd_ = eventfd(0, EFD_CLOEXEC);
  g_wakeFd = wake_.Fd();
  g_watchFd = watchFd_;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &sa, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  if (watchFd_ >= 0) watcher_ = std::thread([this] { Watch(); });
}

TInterrupts::~TInterrupts() {
  stopping_ = true;
  Raise(watchFd_);
  if (watcher_.joinable()) watcher_.join();
  g_watchFd = -1;
  g_wakeFd = -1;
  if (watchFd_ >= 0) close(watchFd_);
}

void TInterrupts::Watch() {
  // The handlers' signals are taken by the main thread only: this thread blocks them.
  sigset_t block;
  sigemptyset(&block);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, signal);
  pthread_sigmask(SIG_BLOCK, &block, nullptr);
  while (!stopping_) {
    pollfd p{watchFd_, POLLIN, 0};
    if (poll(&p, 1, -1) < 0 && errno != EINTR) return;
    std::uint64_t count = 0;
    if (read(watchFd_, &count, sizeof count) < 0) continue;
    if (stopping_) return;
    RunAbort();
  }
}

void ReserveStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int placeholder = open("/dev/null", O_RDONLY);
    if (placeholder >= 0 && placeholder != fd) {
      dup2(placeholder, fd);
      close(placeholder);
    }
  }
}

}  // namespace ledsend
