#pragma once
// The status line under the port line (the window's Label4): while a send runs, what is being
// sent and, during a pause, the time left in it; between sends, a short note for the operator
// (why a typed character was refused, how the last send was answered).
//
// How it works: the user-interface thread sets the line's text with Begin/Step/End and Note. The
// sending worker only records when its pause ends (PauseUntil, an atomic, safe from any thread);
// a timer on the user-interface thread redraws the line every 100 ms while a send runs, so the
// worker never waits for the window to show a countdown. Nothing here raises.
#include <QObject>
#include <QPalette>
#include <QString>
#include <atomic>
#include <cstdint>

class QLabel;
class QTimer;

class TSendStatus : public QObject {
 public:
  TSendStatus(QLabel* label, QObject* parent);

  // User-interface thread only.
  void Begin(const QString& what);  // a send starts: shows what is sent
  void Step(const QString& what);   // the demonstration moves to its next step
  // How the send's writes were answered (the last answer, or a demonstration's counts): shown
  // after what is sent, and kept as the line's note once the send has ended; refused (a NAK, an
  // unexpected answer or none) shows the line in red.
  void Answer(const QString& text, bool refused);
  void End();                      // the send ended: the line is hidden, or keeps the answer
  void Note(const QString& note);  // shown until the next send or note (not during a send)
  void ClearNote();                // hides a note (nothing during a send)
  bool Sending() const { return sending_; }

  // Any thread: a pause runs until deadlineNs (precisesleep::NowNs clock); 0: no pause.
  void PauseUntil(std::int64_t deadlineNs) { pauseEndNs_.store(deadlineNs); }

  // The line's text for what is sent and the milliseconds left in the pause (< 0: none).
  static QString Compose(const QString& what, std::int64_t pauseLeftMs);

 private:
  void Redraw();
  // alarm: the line in red (a refused answer is shown).
  void Show(const QString& text, bool alarm = false);

  QLabel* label_;
  QTimer* timer_;
  QString what_;
  QString answer_;
  bool refused_ = false;
  QPalette normal_;  // the line's own colours
  bool sending_ = false;
  std::atomic<std::int64_t> pauseEndNs_{0};
};
