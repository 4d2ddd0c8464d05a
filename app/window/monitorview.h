#pragma once
// The monitor's list on screen: a list view over the monitor's model (monitormodel.h) that paints
// only the rows in view, each formatted as it is painted.
//
// How it works: every row has the same height (one line of the list's font) and the same width,
// that of the longest line since the list was cleared, so the view places rows by arithmetic and
// asks the model for the text of the rows it paints only. Long lines do not wrap: a horizontal
// scroll bar reaches their ends. Lines are selected as in any list (click, Shift+click,
// Ctrl+click, Ctrl+A, Up and the page keys; Down moves on to the next control, as in every box
// of the window) and copied with Ctrl+C or the context menu's "Copy": the selected lines'
// texts, oldest first, one per line. After a batch of lines the view follows the
// end when it was at the end; when the user has scrolled up it keeps the same lines in view
// while older ones leave at the top.
//
// Nothing here fails: copying an empty selection leaves the clipboard as it was.
#include <QListView>
#include <QString>
#include <cstddef>

class TMonitorModel;

class TMonitorView : public QListView {
  Q_OBJECT

 public:
  TMonitorView(TMonitorModel* model, QWidget* parent);

  // Where the list stands before a batch, to be given to KeepPlace after it.
  struct TPlace {
    bool AtEnd = true;
    int Value = 0;
  };
  TPlace Place();
  // After a batch that dropped the oldest `dropped` rows: back to the end when the list was
  // there, else the same lines in view (as far as they are still kept).
  void KeepPlace(const TPlace& place, std::size_t dropped);

  // The selected lines' texts, oldest first, joined by line feeds ("" when nothing is selected).
  QString SelectedText() const;
  void CopySelection();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  TMonitorModel* model_;
};
