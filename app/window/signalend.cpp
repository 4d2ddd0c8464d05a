#include "app/window/signalend.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

std::atomic<int> g_writeFd{-1};
struct sigaction g_previous[std::size(kSignals)];

extern "C" void OnEndSignal(int signal) {
  const int saved = errno;
  const unsigned char number = static_cast<unsigned char>(signal);
  const int fd = g_writeFd.load();
  if (fd >= 0) (void)!write(fd, &number, 1);
  errno = saved;
}

}  // namespace

TSignalEnd::TSignalEnd(QObject* parent) : QObject(parent) {
  int fds[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  readFd_ = fds[0];
  g_writeFd = fds[1];
  notifier_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Arrived(); });
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], &action, &g_previous[i]);
  }
}

TSignalEnd::~TSignalEnd() {
  if (readFd_ < 0) return;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], &g_previous[i], nullptr);
  }
  const int writeFd = g_writeFd.exchange(-1);
  close(writeFd);
  close(readFd_);
}

void TSignalEnd::Arrived() {
  unsigned char number = 0;
  if (read(readFd_, &number, 1) != 1) return;
  notifier_->setEnabled(false);  // the end is on its way; a second signal ends the program
  QCoreApplication::exit(128 + number);
}
