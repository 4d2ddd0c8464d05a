// The status label's kept end: a text that does not fit gives way before its kept end, and only
// an end wider than all the room is cut itself; every shown line stays within the room.
#include "app/window/statuslabel.h"

#include <QFontMetrics>
#include <QStringList>

#include "window_fixture.h"

namespace {

int WidestLine(const TStatusLabel& label, const QString& shown) {
  int widest = 0;
  for (const QString& line : shown.split(QLatin1Char('\n'))) {
    widest = std::max(widest, label.fontMetrics().horizontalAdvance(line));
  }
  return widest;
}

TEST(StatusLabel, TheKeptEndIsShownWholeAndTheHeadGivesWay) {
  const QString step = QStringLiteral("Output:1  Every row of the sign, one frame for each");
  const QString end = QStringLiteral("  ACK 7 \u00B7 NAK 2  pause: 1.5 s left");
  const QString ellipsis(QChar(0x2026));
  TStatusLabel label(QString(), 100, nullptr);
  const int endWidth = label.fontMetrics().horizontalAdvance(end);
  const int allWidth = label.fontMetrics().horizontalAdvance(step + end);
  const struct {
    const char* Case;
    int Width;
    int Lines;
    QString Text;
    QString Kept;
    // What the shown text (its lines joined) must be, begin with and end with.
    QString Equals, Begins, Ends;
  } cases[] = {
      {"it fits", allWidth + 5, 1, step + end, end, step + end, {}, {}},
      {"one line", endWidth + 60, 1, step + end, end, {}, QStringLiteral("Out"), ellipsis + end},
      {"two lines", endWidth + 60, 2, step + end, end, {}, step.left(20), ellipsis + end},
      {"the end alone is too wide", endWidth / 2, 1, step + end, end, {}, ellipsis, ellipsis},
      {"no kept end", endWidth + 60, 1, step + end, {}, {}, step.left(8), ellipsis},
      {"the text does not end with it",
       endWidth + 60,
       1,
       step + end,
       QStringLiteral("x"),
       {},
       step.left(8),
       ellipsis},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    label.SetRoom(c.Width, c.Lines);
    label.SetKeptEnd(c.Kept);
    label.setText(c.Text);
    const QString shown = label.ShownText();
    EXPECT_LE(shown.count(QLatin1Char('\n')), c.Lines - 1) << shown.toStdString();
    EXPECT_LE(WidestLine(label, shown), c.Width) << shown.toStdString();
    const QString joined = QString(shown).remove(QLatin1Char('\n'));
    if (!c.Equals.isEmpty()) {
      EXPECT_EQ(joined, c.Equals);
    }
    EXPECT_TRUE(joined.startsWith(c.Begins)) << shown.toStdString();
    EXPECT_TRUE(joined.endsWith(c.Ends)) << shown.toStdString();
  }
  // The head keeps as much as the room leaves: one more character would not fit.
  label.SetRoom(endWidth + 60, 1);
  label.SetKeptEnd(end);
  label.setText(step + end);
  const QString shown = label.ShownText();
  qsizetype kept = shown.indexOf(ellipsis);
  ASSERT_GT(kept, 0);
  while (step.at(kept).isSpace()) ++kept;  // blanks before the cut are not shown
  const QString longer = step.left(kept + 1) + ellipsis + end;
  EXPECT_GT(label.fontMetrics().horizontalAdvance(longer), endWidth + 60) << shown.toStdString();
}

}  // namespace
