#include "app/window/monitorview.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/window/monitormodel.h"
#include "app/window/qtext.h"

namespace {

constexpr int kTextMargin = 4;  // the room either side of a row's text, as a list item has

// Paints a row: the selection's background, the line's text in its kind's colour and weight, and
// the focus frame; gives every row the size of the longest line. The rows are drawn directly
// rather than as the style's generic item (with its layout of icon, check box and elided text):
// a flooded list repaints its rows many times a second.
class TMonitorDelegate : public QStyledItemDelegate {
 public:
  TMonitorDelegate(const TMonitorModel* model, QObject* parent)
      : QStyledItemDelegate(parent), model_(model) {}

  // The line's text is cut after the last character that can reach into view: a long line is
  // laid out only as far as it shows (no character of a fixed-pitch font is narrower than a
  // column).
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QPalette::ColorGroup group =
        !option.state.testFlag(QStyle::State_Enabled) ? QPalette::Disabled
        : option.state.testFlag(QStyle::State_Active) ? QPalette::Normal
                                                      : QPalette::Inactive;
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    if (selected) painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));
    QString text = model_->LineText(index.row());
    const QRect textRect = option.rect.adjusted(kTextMargin, 0, -kTextMargin, 0);
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
      const qreal column = option.fontMetrics.horizontalAdvance(QLatin1Char('0'));
      const int shownRight = view->viewport()->width() - textRect.left();
      const auto shown = static_cast<qsizetype>(std::ceil(shownRight / std::max(column, 1.0))) + 2;
      if (text.size() > shown) text.truncate(shown);
    }
    QColor colour;
    if (selected) {
      colour = option.palette.color(group, QPalette::HighlightedText);
    } else {
      const QVariant foreground = index.data(Qt::ForegroundRole);
      colour = foreground.isValid() ? foreground.value<QBrush>().color()
                                    : option.palette.color(group, QPalette::Text);
    }
    painter->save();
    const QVariant font = index.data(Qt::FontRole);
    if (font.isValid())
      painter->setFont(font.value<QFont>().resolve(option.font));
    else
      painter->setFont(option.font);
    painter->setPen(colour);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
    if (option.state.testFlag(QStyle::State_HasFocus)) {
      QStyleOptionFocusRect focus;
      focus.QStyleOption::operator=(option);
      focus.backgroundColor =
          option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
      const QStyle* style =
          option.widget != nullptr ? option.widget->style() : QApplication::style();
      style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
    }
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
    return {static_cast<int>(std::ceil(columns * column)) + 2 * kTextMargin,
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
