/*
 * Turns the three end signals into bytes on a non-blocking pipe. Install() stores the write end in
 * g_writeFd before OnEndSignal is installed, Take() reads from the read end, and Uninstall()
 * restores the saved handlers before it closes both ends.
 */
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include "support/endsignals.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

std::atomic<int> g_writeFd{-1};
struct sigaction g_previous[std::size(kSignals)];

extern "C" void OnEndSignal(int signal) {
  // The handler may interrupt code between a failing call and its check of errno, so errno is put
  // back as it was found.
  const int saved = errno;
  const auto number = static_cast<unsigned char>(signal);
  const int fd = g_writeFd.load();
  // When the non-blocking pipe is full, the write fails at once rather than stalling in the
  // handler, and that byte is lost.
  if (fd >= 0) (void)!write(fd, &number, 1);
  errno = saved;
}

}  // namespace

namespace endsignals {

int Install() {
  int fds[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  g_writeFd = fds[1];
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], &action, &g_previous[i]);
  }
  return fds[0];
}

int Take(int fd) {
  unsigned char number = 0;
  return read(fd, &number, 1) == 1 ? number : 0;
}

void Uninstall(int fd) {
  if (fd < 0) return;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], &g_previous[i], nullptr);
  }
  const int writeFd = g_writeFd.exchange(-1);
  if (writeFd >= 0) close(writeFd);
  close(fd);
}

}  // namespace endsignals
