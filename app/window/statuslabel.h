#pragma once
// A status line that never runs into the controls beside it: its text (text()) stays exactly the
// status, but it is shown broken into lines no wider than the room given (after a blank or "/"
// where possible, else between any two characters), so a long port path is shown whole, on two
// lines, instead of being cut or drawn under the buttons; beyond the lines it may take, the last
// one ends in "…". adjustSize() sizes it to those lines.
#include <QLabel>

class TStatusLabel : public QLabel {
  Q_OBJECT

 public:
  TStatusLabel(const QString& text, int maxWidth, QWidget* parent);

  // The text as shown: text() broken into lines ("\n" between them).
  QString ShownText() const;
  // The room the text is broken to: the widest line, and at most this many lines (the last ends
  // in "…" when the text goes on). Takes effect at the next adjustSize().
  void SetRoom(int maxWidth, int mostLines);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // The label changed its size (a text that takes more or fewer lines).
  void Resized();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int maxWidth_;
  int mostLines_;
};
