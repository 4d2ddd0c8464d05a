#include "app/window/statuslabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include "app/window/textfit.h"

TStatusLabel::TStatusLabel(const QString& text, int maxWidth, QWidget* parent)
    : QLabel(text, parent), maxWidth_(maxWidth), mostLines_(kMostStatusLines) {}

QString TStatusLabel::ShownText() const {
  const QString& shown = text();
  if (!broken_.Valid || broken_.MaxWidth != maxWidth_ || broken_.MostLines != mostLines_ ||
      broken_.Text != shown || broken_.Font != font()) {
    broken_.Shown = BreakToWidth(shown, this, maxWidth_, mostLines_);
    broken_.Text = shown;
    broken_.Font = font();
    broken_.MaxWidth = maxWidth_;
    broken_.MostLines = mostLines_;
    broken_.Valid = true;
  }
  return broken_.Shown;
}

void TStatusLabel::SetRoom(int maxWidth, int mostLines) {
  maxWidth_ = maxWidth;
  mostLines_ = mostLines;
}

QSize TStatusLabel::sizeHint() const {
  const QFontMetrics metrics(font());
  const QStringList lines = ShownText().split(QLatin1Char('\n'));
  int width = 0;
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  return {width, static_cast<int>(lines.size()) * metrics.lineSpacing()};
}

QSize TStatusLabel::minimumSizeHint() const { return sizeHint(); }

void TStatusLabel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  const QFontMetrics metrics(font());
  int top = 0;
  for (const QString& line : ShownText().split(QLatin1Char('\n'))) {
    painter.drawText(0, top + metrics.ascent(), line);
    top += metrics.lineSpacing();
  }
}

void TStatusLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  emit Resized();
}
