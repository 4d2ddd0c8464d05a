/*
 * Turns the end signals into an exit of the event loop: a notifier watches the pipe that
 * endsignals fills, and Arrived asks the application to exit.
 */
#include "app/window/signalend.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include "support/endsignals.h"

TSignalEnd::TSignalEnd(QObject* parent) : QObject(parent) {
  readFd_ = endsignals::Install();
  if (readFd_ < 0) return;
  notifier_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Arrived(); });
}

TSignalEnd::~TSignalEnd() { endsignals::Uninstall(readFd_); }

void TSignalEnd::Arrived() {
  const int number = endsignals::Take(readFd_);
  if (number == 0) return;
  notifier_->setEnabled(false);  // the end is on its way; a second signal ends the program
  // Example: SIGTERM, number 15, makes the loop return 143.
  QCoreApplication::exit(128 + number);
}
