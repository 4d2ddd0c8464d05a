// TDeferredInput: an application event filter that keeps the input events of one window.
#include "app/window/deferredinput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace {

// Only mouse button, key and wheel events are held; moves, focus and paint pass through.
bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
      return true;
    default:
      return false;
  }
}

}  // namespace

TDeferredInput::TDeferredInput(QWidget* window, std::function<void()> onInput, QWidget* passThrough)
    : window_(window), passThrough_(passThrough), onInput_(std::move(onInput)) {
  // Installed on the application, so the filter sees the events of every object, not only those of
  // the window.
  QCoreApplication::instance()->installEventFilter(this);
}

TDeferredInput::~TDeferredInput() {
  QCoreApplication::instance()->removeEventFilter(this);
  // Reposted in arrival order; a QPointer becomes null when its receiver is destroyed, and that
  // event is freed with its unique_ptr.
  for (auto& [receiver, event] : held_) {
    if (receiver != nullptr) QCoreApplication::postEvent(receiver, event.release());
  }
}

bool TDeferredInput::eventFilter(QObject* watched, QEvent* event) {
  if (!IsInput(event->type()) || !watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  // A disabled control drops its input itself, as ever.
  if (widget == passThrough_ || !widget->isEnabled()) return false;
  if (widget != window_ && !window_->isAncestorOf(widget)) return false;
  // onInput_ runs only for the first held event, since later ones find held_ non-empty.
  if (held_.empty() && onInput_) onInput_();
  // A clone is stored because Qt keeps the original; returning true stops its delivery now.
  held_.emplace_back(watched, event->clone());
  return true;
}
