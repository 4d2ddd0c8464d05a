#include "app/window/statuslabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <algorithm>

#include "app/window/textfit.h"

TStatusLabel::TStatusLabel(const QString& text, int maxWidth, QWidget* parent)
    : QLabel(text, parent), maxWidth_(maxWidth), mostLines_(kMostStatusLines) {}

QString TStatusLabel::ShownText() const {
  const QString& shown = text();
  if (!broken_.Valid || broken_.MaxWidth != maxWidth_ || broken_.MostLines != mostLines_ ||
      broken_.Text != shown || broken_.Font != font() || broken_.KeptEnd != keptEnd_) {
    broken_.Shown = Break(shown);
    broken_.KeptEnd = keptEnd_;
    broken_.Text = shown;
    broken_.Font = font();
    broken_.MaxWidth = maxWidth_;
    broken_.MostLines = mostLines_;
    broken_.Valid = true;
  }
  return broken_.Shown;
}

namespace {

// The broken lines hold all of text: nothing was cut for want of room.
bool ShownWhole(const QString& broken, const QString& text) {
  return QString(broken).remove(QLatin1Char('\n')) == QString(text).remove(QLatin1Char('\n'));
}

}  // namespace

QString TStatusLabel::Break(const QString& text) const {
  QString whole = BreakToWidth(text, this, maxWidth_, mostLines_);
  if (keptEnd_.isEmpty() || keptEnd_.size() >= text.size() || !text.endsWith(keptEnd_) ||
      ShownWhole(whole, text)) {
    return whole;
  }
  const QString head = text.chopped(keptEnd_.size());
  // The head cut to its first `keep` characters (a surrogate pair stays whole, blanks before the
  // cut go), "…", and the kept end.
  const auto shortened = [&](qsizetype keep) {
    if (keep > 0 && head.at(keep - 1).isHighSurrogate()) --keep;
    QString line = head.left(keep);
    while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
    return line + QChar(0x2026) + keptEnd_;
  };
  // The longest head that still lets the whole end be shown (a longer head never fits where a
  // shorter one does not, so a binary search finds it).
  qsizetype fits = -1;
  for (qsizetype low = 0, high = head.size() - 1; low <= high;) {
    const qsizetype keep = low + (high - low) / 2;
    const QString candidate = shortened(keep);
    if (ShownWhole(BreakToWidth(candidate, this, maxWidth_, mostLines_), candidate)) {
      fits = keep;
      low = keep + 1;
    } else {
      high = keep - 1;
    }
  }
  // An end wider than all the room: it is cut itself, after as little of the head as can be.
  return BreakToWidth(shortened(std::max<qsizetype>(fits, 0)), this, maxWidth_, mostLines_);
}

void TStatusLabel::SetKeptEnd(const QString& end) { keptEnd_ = end; }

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
