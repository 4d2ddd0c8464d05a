#pragma once
// The status line under the port line (the window's Label4): while a send runs, what is being
// sent and, during a pause, the time left in it; between sends, a short note for the operator
// (why a typed character was refused, how the last send was answered).
//
// How it works: the user-interface thread sets the line's text with Begin/Step/End and Note. The
// sending worker only records when its pause ends (PauseUntil, an atomic, safe from any thread);
// a timer on the user-interface thread redraws the line every 100 ms while a send runs, so the
// worker never waits for the window to show a countdown. The line reads what is sent (the
// demonstration's step), then the answer (the demonstration's counts), then the countdown; on a
// status label (statuslabel.h) the answer and the countdown are its kept end, so a line short of
// room shortens the step's name and never hides the counts. Nothing here raises.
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

  // The line for what is sent, the answer (empty: none yet) and the milliseconds left in the
  // pause (< 0: none): its text, and the end of it that is shown whole in preference to the rest.
  struct TLine {
    QString Text;
    QString KeptEnd;
  };
  static TLine Compose(const QString& what, const QString& answer, std::int64_t pauseLeftMs);
  // "pause: 1.5 s left": the time left in tenths of a second, rounded up.
  static QString Countdown(std::int64_t pauseLeftMs);

 private:
  void Redraw();
  // alarm: the line in red (a refused answer is shown). keptEnd: the end of text shown whole.
  void Show(const QString& text, bool alarm = false, const QString& keptEnd = QString());

  QLabel* label_;
  QTimer* timer_;
  QString what_;
  QString answer_;
  bool refused_ = false;
  QPalette normal_;  // the line's own colours
  QString keptEnd_;  // the end given to the label last
  bool sending_ = false;
  std::atomic<std::int64_t> pauseEndNs_{0};
};
