#include "app/window/monitorview.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/window/monitormodel.h"
#include "app/window/qtext.h"

namespace {

// Paints a row as the style paints a list item; gives every row the size of the longest line.
class TMonitorDelegate : public QStyledItemDelegate {
 public:
  TMonitorDelegate(const TMonitorModel* model, QObject* parent)
      : QStyledItemDelegate(parent), model_(model) {}

  // Paints the row as the style does, with the line's text cut after the last character that can
  // reach into view: a long line is laid out only as far as it shows (no character of a
  // fixed-pitch font is narrower than a column).
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
      const qreal column = QFontMetricsF(item.font).horizontalAdvance(QLatin1Char('0'));
      const int shownRight = view->viewport()->width() - option.rect.left();
      const auto shown = static_cast<qsizetype>(std::ceil(shownRight / std::max(column, 1.0))) + 2;
      if (item.text.size() > shown) item.text.truncate(shown);
    }
    const QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, option.widget);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // A line is as many columns as its code-page bytes (a double-byte character takes two
    // columns of a fixed-pitch font); answers are bold, so the wider of the two weights counts.
    QFont bold = option.font;
    bold.setBold(true);
    const QFontMetricsF plainMetrics(option.font);
    const QFontMetricsF boldMetrics(bold);
    const qreal column = std::max(plainMetrics.horizontalAdvance(QLatin1Char('0')),
                                  boldMetrics.horizontalAdvance(QLatin1Char('0')));
    const auto columns =
        static_cast<qreal>(std::min<std::size_t>(model_->Log().LongestLine(), 4096));
    constexpr int kTextMargins = 8;  // the style's margins either side of an item's text
    return {static_cast<int>(std::ceil(columns * column)) + kTextMargins,
            static_cast<int>(
                std::ceil(std::max(plainMetrics.lineSpacing(), boldMetrics.lineSpacing()))) +
                2};
  }

 private:
  const TMonitorModel* model_;
};

}  // namespace

TMonitorView::TMonitorView(TMonitorModel* model, QWidget* parent)
    : QListView(parent), model_(model) {
  setModel(model);
  setItemDelegate(new TMonitorDelegate(model, this));
  setUniformItemSizes(true);
  setWordWrap(false);
  setTextElideMode(Qt::ElideNone);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

TMonitorView::TPlace TMonitorView::Place() {
  executeDelayedItemsLayout();  // the scroll bar's range as the rows now are
  const QScrollBar* bar = verticalScrollBar();
  return {bar->value() == bar->maximum(), bar->value()};
}

void TMonitorView::KeepPlace(const TPlace& place, std::size_t dropped) {
  if (place.AtEnd) {
    scrollToBottom();
    return;
  }
  executeDelayedItemsLayout();
  const int kept = place.Value - static_cast<int>(std::min<std::size_t>(dropped, place.Value));
  verticalScrollBar()->setValue(kept);
}

QString TMonitorView::SelectedText() const {
  std::vector<int> rows;
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return model_->Text(rows);
}

void TMonitorView::CopySelection() {
  if (!selectionModel()->hasSelection()) return;
  QGuiApplication::clipboard()->setText(SelectedText());
}

void TMonitorView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    CopySelection();
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

void TMonitorView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(Tr("Copy"), this, [this] { CopySelection(); });
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(selectionModel()->hasSelection());
  QAction* all = menu.addAction(Tr("Select All"), this, [this] { selectAll(); });
  all->setShortcut(QKeySequence::SelectAll);
  all->setEnabled(model_->rowCount() > 0);
  menu.exec(event->globalPos());
}
