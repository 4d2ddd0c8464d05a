/*
 * Keeps the window's status label in step with a send. Begin, Step and Answer store the step's
 * name and the answer and redraw at once, and a 100 ms timer redraws while a send runs so the
 * countdown moves. Redraw builds the line from those fields and the pause deadline that the worker
 * stores atomically. End stops the timer and either leaves the answer shown or hides the label.
 */
#include "app/window/sendstatus.h"

#include <QLabel>
#include <QStringList>
#include <QTimer>
#include <algorithm>

#include "app/apptext.h"
#include "app/window/qtext.h"
#include "app/window/statuslabel.h"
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

// Example: 1401 ms gives (1401 + 99) / 100 = 15 tenths, shown as 1.5; 1 ms gives 0.1; zero or a
// negative value gives 0.0.
QString TSendStatus::Countdown(std::int64_t pauseLeftMs) {
  // Tenths of a second, rounded up, so the count reaches 0.0 only when the pause is over.
  const std::int64_t tenths = (std::max<std::int64_t>(pauseLeftMs, 0) + 99) / 100;
  const AnsiString left =
      IntToText(static_cast<int>(tenths / 10)) + "." + IntToText(static_cast<int>(tenths % 10));
  return ToQ(AppTextF("pause: %s s left", {left}));
}

// Example: what "Step 2", answer "3 sent" and 1500 ms left give "Step 2  3 sent  pause: 1.5 s
// left", and the kept end starts at the two blanks after the step; with no answer and no pause the
// end is empty.
TSendStatus::TLine TSendStatus::Compose(const QString& what, const QString& answer,
                                        std::int64_t pauseLeftMs) {
  QStringList after;
  if (!answer.isEmpty()) after << answer;
  if (pauseLeftMs >= 0) after << Countdown(pauseLeftMs);
  QString end = after.join(QStringLiteral("  "));
  if (!what.isEmpty() && !end.isEmpty()) end.prepend(QStringLiteral("  "));
  return {what + end, end};
}

// Clears the last send's answer and any stale deadline before the first redraw, so neither appears
// in the new line.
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

// The palette and the text are set only when they differ; the kept end goes to the label before
// the text, so the new text is broken with it.
void TSendStatus::Show(const QString& text, bool alarm, const QString& keptEnd) {
  QPalette palette = normal_;
  if (alarm) palette.setColor(QPalette::WindowText, QColor(0xb4, 0x1e, 0x1e));
  if (palette != label_->palette()) label_->setPalette(palette);
  const bool endChanged = keptEnd != keptEnd_;
  keptEnd_ = keptEnd;
  auto* const fitted = qobject_cast<TStatusLabel*>(label_);
  if (fitted != nullptr && endChanged) fitted->SetKeptEnd(keptEnd);
  if (text != label_->text() || (fitted != nullptr && endChanged)) {
    label_->setText(text);
    label_->adjustSize();
    label_->update();
  }
  label_->show();
}

// A deadline of 0 means no pause, so leftMs stays -1 and Compose adds no countdown; a deadline
// already passed shows 0.0 until the worker clears it.
void TSendStatus::Redraw() {
  const std::int64_t end = pauseEndNs_.load();
  std::int64_t leftMs = -1;
  if (end != 0) {
    const std::int64_t left = end - precisesleep::NowNs();
    leftMs = left > 0 ? left / 1000000 : 0;
  }
  const TLine line = Compose(what_, answer_, leftMs);
  Show(line.Text, refused_ && !answer_.isEmpty(), line.KeptEnd);
}
