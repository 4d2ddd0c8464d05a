#pragma once
// The window's side of port hot-plug: waits on a TPortWatch (app/portwatch.h) in the event loop
// and asks for the "Ports:" list to be read again.
//
// How it works: one QSocketNotifier per descriptor of the watch; when one fires, the watch is
// drained and, when the list may have changed, a short single-shot timer is started (not
// restarted while it runs), so a burst of notices - a udev storm, a folder filled at once - costs
// one reading of the list per burst and the list still follows within a second. A folder that does
// not exist yet is looked for again every half second.
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

#include "app/portwatch.h"

class QSocketNotifier;
class QTimer;

class TPortListWatcher : public QObject {
  Q_OBJECT

 public:
  // refresh runs on the user-interface thread after each burst of changes.
  TPortListWatcher(std::unique_ptr<TPortWatch> watch, std::function<void()> refresh,
                   QObject* parent = nullptr);
  ~TPortListWatcher() override;

  // Time from the first notice of a burst to the refresh.
  static constexpr int kSettleMs = 40;

 private:
  void Notified();

  std::unique_ptr<TPortWatch> watch_;
  std::function<void()> refresh_;
  std::vector<QSocketNotifier*> notifiers_;
  QTimer* settle_ = nullptr;
  QTimer* rearm_ = nullptr;
};
