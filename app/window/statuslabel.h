#pragma once
// A status line that never runs into the controls beside it: its text (text()) stays exactly the
// status, but it is shown broken into lines no wider than the room given (after a blank or "/"
// where possible, else between any two characters), so a long port path is shown whole, on two
// lines, instead of being cut or drawn under the buttons; beyond the lines it may take, the last
// one ends in "…". A kept end (SetKeptEnd) changes what gives way: while the text ends with it and
// does not fit, the part before the end is shortened ("…") as far as needed, so the end is shown
// whole (the send status keeps an answer's counts and a pause's countdown after the step's name
// that way); only an end wider than all the room is cut itself. adjustSize() sizes the label to
// those lines. The broken text is kept until the text, the kept end, the font or the room changes:
// sizing, placing and painting ask for it many times over.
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
  // The end of the text shown whole in preference to what comes before it; applies while text()
  // ends with it (empty: none, the text's end gives way). Takes effect at the next adjustSize().
  void SetKeptEnd(const QString& end);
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
  QString keptEnd_;
  // text broken to the room, its head shortened first when it ends with keptEnd_.
  QString Break(const QString& text) const;
  // The last text broken, with what it was broken for.
  struct TBroken {
    bool Valid = false;
    QString Text;
    QFont Font;
    int MaxWidth = 0;
    int MostLines = 0;
    QString KeptEnd;
    QString Shown;
  };
  mutable TBroken broken_;
};
