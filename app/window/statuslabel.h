#pragma once
// A status line that never runs into the controls beside it: its text (text()) stays exactly the
// status, but it is shown broken into lines no wider than the room given (after a blank or "/"
// where possible, else between any two characters), so a long port path is shown whole, on two
// lines, instead of being cut or drawn under the buttons; beyond the lines it may take, the last
// one ends in "…". adjustSize() sizes it to those lines. The broken text is kept until the text,
// the font or the room changes: sizing, placing and painting ask for it many times over.
#include <QFont>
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
  // The last text broken, with what it was broken for.
  struct TBroken {
    bool Valid = false;
    QString Text;
    QFont Font;
    int MaxWidth = 0;
    int MostLines = 0;
    QString Shown;
  };
  mutable TBroken broken_;
};
