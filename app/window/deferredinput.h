#pragma once
// Holds back the operator's input to one window while a call runs that keeps the event loop
// turning (a network port's connect): the first input event calls a given action (a reopen ends
// its attempt early), and every input event is kept and handed to its control again, in order,
// once the holder is destroyed - the click lands after the call, not inside it. One control may
// be let through (the Stop button during the operator's own connect).
//
// Nothing fails here; a control that was destroyed meanwhile just loses its events.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QEvent;
class QWidget;

class TDeferredInput : public QObject {
 public:
  // Watches the input of `window` and its children from now on, except that of passThrough
  // (none when null); onInput (none when empty) runs at the first.
  TDeferredInput(QWidget* window, std::function<void()> onInput, QWidget* passThrough = nullptr);
  ~TDeferredInput() override;
  TDeferredInput(const TDeferredInput&) = delete;
  TDeferredInput& operator=(const TDeferredInput&) = delete;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  QWidget* passThrough_;
  std::function<void()> onInput_;
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held_;
};
