#include "app/window/textfit.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

namespace {

// The gap kept between a control and the caption that follows it in the same row.
constexpr int kControlGap = 8;
// Pixels a list's text field keeps beyond its widest entry: a style draws the text a pixel or two
// in from the field's edge, and a font may round wider than it measures.
constexpr int kListAir = 6;

}  // namespace

void FitRow(std::initializer_list<std::pair<QLabel*, QWidget*>> pairs, bool keepRightEdge) {
  int cursor = 0;
  for (const auto& [caption, control] : pairs) {
    caption->adjustSize();
    caption->move(std::max(caption->x(), cursor), caption->y());
    const int left = std::max(control->x(), caption->x() + caption->width() + kCaptionGap);
    const int right = control->x() + control->width();
    const int width = keepRightEdge && pairs.size() == 1 ? right - left : control->width();
    control->setGeometry(left, control->y(), width, control->height());
    cursor = left + width + kControlGap;
  }
}

QString BreakToWidth(const QString& text, const QLabel* label, int maxWidth, int mostLines) {
  mostLines = std::max(mostLines, 1);
  const QFontMetrics metrics(label->font());
  QStringList lines;
  QString rest = text;
  // Each line is found by adding up the widths of its characters (one pass over the line, not a
  // measure of every head), then checked as a whole; the number of lines is bounded, so a text of
  // any length (a port name of 32,767 characters) is broken in time linear in what is shown.
  while (metrics.horizontalAdvance(rest) > maxWidth && rest.size() > 1) {
    if (lines.size() + 1 >= mostLines) {
      lines << metrics.elidedText(rest, Qt::ElideRight, maxWidth);
      return lines.join(QLatin1Char('\n'));
    }
    // The longest head that fits, at least one character so that every pass makes progress.
    qsizetype fit = 0;
    int width = 0;
    while (fit < rest.size()) {
      const qsizetype step = rest.at(fit).isHighSurrogate() && fit + 1 < rest.size() ? 2 : 1;
      width += metrics.horizontalAdvance(rest.mid(fit, step));
      if (width > maxWidth) break;
      fit += step;
    }
    while (fit > 1 && metrics.horizontalAdvance(rest.left(fit)) > maxWidth) --fit;
    fit = std::max<qsizetype>(fit, 1);
    // Prefer a break after a blank or "/" inside that head.
    qsizetype cut = fit;
    for (qsizetype i = fit; i > fit / 2; --i) {
      const QChar before = rest.at(i - 1);
      if (before == QLatin1Char(' ') || before == QLatin1Char('/')) {
        cut = i;
        break;
      }
    }
    // A surrogate pair stays whole.
    if (cut < rest.size() && rest.at(cut).isLowSurrogate() && cut > 1) --cut;
    lines << rest.left(cut);
    rest = rest.mid(cut);
  }
  lines << rest;
  return lines.join(QLatin1Char('\n'));
}

int FittingListWidth(const QComboBox* list) {
  int widest = 0;
  for (int i = 0; i < list->count(); ++i) {
    widest = std::max(widest, list->fontMetrics().horizontalAdvance(list->itemText(i)));
  }
  // What the frame and the arrow take: the list's width less its text field, as the style lays
  // it out.
  QStyleOptionComboBox option;
  option.initFrom(list);
  option.editable = list->isEditable();
  const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, list);
  return widest + (list->width() - field.width()) + kListAir;
}

int FittingButtonWidth(const QPushButton* button) {
  const QStyle* style = button->style();
  const int margins = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                      2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
  return button->fontMetrics().horizontalAdvance(button->text()) + margins + 8;
}
