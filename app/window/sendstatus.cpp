#include "app/window/sendstatus.h"

#include <QLabel>
#include <QTimer>

#include "app/apptext.h"
#include "app/window/qtext.h"
#include "support/precisesleep.h"
#include "support/textrules.h"

namespace {

constexpr int kRedrawMs = 100;

}  // namespace

TSendStatus::TSendStatus(QLabel* label, QObject* parent)
    : QObject(parent), label_(label), timer_(new QTimer(this)), normal_(label->palette()) {
  timer_->setInterval(kRedrawMs);
  connect(timer_, &QTimer::timeout, this, [this] { Redraw(); });
}

QString TSendStatus::Compose(const QString& what, std::int64_t pauseLeftMs) {
  if (pauseLeftMs < 0) return what;
  // Tenths of a second, rounded up, so the count reaches 0.0 only when the pause is over.
  const std::int64_t tenths = (pauseLeftMs + 99) / 100;
  const AnsiString left =
      IntToText(static_cast<int>(tenths / 10)) + "." + IntToText(static_cast<int>(tenths % 10));
  return what + QStringLiteral("  ") + ToQ(AppTextF("pause: %s s left", {left}));
}

void TSendStatus::Begin(const QString& what) {
  sending_ = true;
  pauseEndNs_.store(0);
  answer_.clear();
  refused_ = false;
  Step(what);
  timer_->start();
}

void TSendStatus::Step(const QString& what) {
  what_ = what;
  Redraw();
}

void TSendStatus::End() {
  sending_ = false;
  timer_->stop();
  pauseEndNs_.store(0);
  if (answer_.isEmpty()) {
    label_->hide();
  } else {
    Show(answer_, refused_);
  }
}

void TSendStatus::Answer(const QString& text, bool refused) {
  answer_ = text;
  refused_ = refused;
  if (sending_) {
    Redraw();
  } else {
    Show(answer_, refused_);  // an answer to a send of the user-interface thread, heard after it
  }
}

void TSendStatus::Note(const QString& note) {
  if (sending_) return;
  Show(note);
}

void TSendStatus::ClearNote() {
  if (!sending_) label_->hide();
}

void TSendStatus::Show(const QString& text, bool alarm) {
  QPalette palette = normal_;
  if (alarm) palette.setColor(QPalette::WindowText, QColor(0xb4, 0x1e, 0x1e));
  if (palette != label_->palette()) label_->setPalette(palette);
  if (text != label_->text()) {
    label_->setText(text);
    label_->adjustSize();
  }
  label_->show();
}

void TSendStatus::Redraw() {
  const std::int64_t end = pauseEndNs_.load();
  std::int64_t leftMs = -1;
  if (end != 0) {
    const std::int64_t left = end - precisesleep::NowNs();
    leftMs = left > 0 ? left / 1000000 : 0;
  }
  QString line = Compose(what_, leftMs);
  if (!answer_.isEmpty()) line += (line.isEmpty() ? QString() : QStringLiteral("  ")) + answer_;
  Show(line, refused_ && !answer_.isEmpty());
}
