/*
 * Turns the watch's descriptor notices into list readings, spaced by a single-shot settle timer,
 * while a half-second timer re-arms the watch until its folder is watched.
 */
#include "app/window/portlistwatcher.h"

#include <QSocketNotifier>
#include <QTimer>
#include <utility>

TPortListWatcher::TPortListWatcher(std::unique_ptr<TPortWatch> watch, std::function<void()> refresh,
                                   QObject* parent)
    : QObject(parent), watch_(std::move(watch)), refresh_(std::move(refresh)) {
  settle_ = new QTimer(this);
  settle_->setSingleShot(true);
  settle_->setInterval(kSettleMs);
  // A change that came during the settle time gets one late reading, which starts a new settle
  // time, so a long burst reads once per kSettleMs.
  connect(settle_, &QTimer::timeout, this, [this] {
    if (!pending_) return;
    pending_ = false;
    settle_->start();
    refresh_();
  });
  for (const int fd : watch_->Fds()) {
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TPortListWatcher::Notified);
    notifiers_.push_back(notifier);
  }
  rearm_ = new QTimer(this);
  rearm_->setInterval(500);
  connect(rearm_, &QTimer::timeout, this, [this] {
    // A true Rearm is treated as a change, and the timer stops once the folder is watched.
    if (watch_->Rearm()) Changed();
    if (watch_->WatchingFolder()) rearm_->stop();
  });
  if (!watch_->WatchingFolder()) rearm_->start();
}

TPortListWatcher::~TPortListWatcher() = default;

void TPortListWatcher::Changed() {
  if (settle_->isActive()) {
    pending_ = true;
    return;
  }
  settle_->start();
  refresh_();
}

void TPortListWatcher::Notified() {
  if (watch_->Drain()) Changed();
  // The folder went away (removed, moved): look for it again until it is back.
  if (!watch_->WatchingFolder() && !rearm_->isActive()) rearm_->start();
}
