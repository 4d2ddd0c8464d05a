#pragma once
// The window's side of port hot-plug: waits on a TPortWatch (app/portwatch.h) in the event loop
// and asks for the "Ports:" list to be read again.
//
// How it works: one QSocketNotifier per descriptor of the watch; when one fires, the watch is
// drained and, when the list may have changed, the list is read at once unless it was read less
// than kSettleMs ago; then it is read once more when that time is up. So a single change shows at
// once, and a burst of notices - a udev storm, a folder filled at once - costs at most one reading
// of the list per kSettleMs and still ends with the list as the system is. A folder that does not
// exist yet is looked for again every half second.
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

  // The shortest time between two readings of the list.
  static constexpr int kSettleMs = 40;

 private:
  void Notified();
  void Changed();

  std::unique_ptr<TPortWatch> watch_;
  std::function<void()> refresh_;
  std::vector<QSocketNotifier*> notifiers_;
  QTimer* settle_ = nullptr;
  QTimer* rearm_ = nullptr;
  bool pending_ = false;  // a change came while the list was read too recently
};
