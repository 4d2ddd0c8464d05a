// The monitor's list in the real window, shown and painted: each kind of line in its colour,
// lines selected and copied as they are listed, long lines reachable with the scroll bar, the
// list following its end unless the user scrolled up, lines that keep coming taken together, its
// place in the tab order, and a flood of long reads within the bound.
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QScrollBar>

#include "app/window/monitormodel.h"
#include "app/window/sendmonitor.h"
#include "window_fixture.h"

using namespace windowtest;

// Failures show the lines as text.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

TSendRecord Write(const AnsiString& bytes) { return {RecordClockMs(), false, bytes, 0}; }

TSendRecord Of(TRecordKind kind, const AnsiString& bytes, const AnsiString& text = {},
               bool refused = false) {
  TSendRecord record = Write(bytes);
  record.Kind = kind;
  record.Text = text;
  record.Refused = refused;
  return record;
}

class MonitorListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folders.WriteModel("m.ini", Model("Name=Sign\nWidth=8\nRows=1\n"));
    window = std::make_unique<Tmain>(folders.Options());
    ShowWindow(*window);
    QTest::mouseClick(window->BtnMonitor, Qt::LeftButton);
    ASSERT_TRUE(monitor().isVisible()) << boxes.Count();
    QCoreApplication::processEvents();
  }

  TSendMonitor& monitor() { return *window->PanelMonitor; }
  TMonitorView& view() { return *monitor().MemoMonitor; }
  // Writes numbered from `from`, "line <n>" as their bytes, shown at once.
  void AddLines(int from, int count) {
    for (int i = from; i < from + count; ++i) monitor().Record(Write("line " + std::to_string(i)));
    monitor().Flush();
    QCoreApplication::processEvents();
  }
  QString Line(int row) { return monitor().Lines->LineText(row); }
  QString Lines(int first, int last) {
    QStringList lines;
    for (int row = first; row <= last; ++row) lines << Line(row);
    return lines.join(QLatin1Char('\n'));
  }
  void ClickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QModelIndex index = monitor().Lines->index(row);
    view().scrollTo(index);
    QTest::mouseClick(view().viewport(), Qt::LeftButton, modifiers,
                      view().visualRect(index).center());
  }
  int TopRow() { return view().indexAt(QPoint(4, 2)).row(); }
  bool LastRowInView() {
    const QRect last = view().visualRect(monitor().Lines->index(monitor().LineCount() - 1));
    return view().viewport()->rect().contains(last.bottomLeft());
  }

  WindowFolders folders;
  BoxRecorder boxes;
  std::unique_ptr<Tmain> window;
};

// How many pixels of the list as painted, within `area`, are a few steps from the colour.
int PixelsOfColour(TMonitorView& view, const QRect& area, const QColor& colour) {
  const QImage image = view.viewport()->grab().toImage();
  const QRect rect = area & image.rect();
  int count = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (std::abs(pixel.red() - colour.red()) <= 6 &&
          std::abs(pixel.green() - colour.green()) <= 6 &&
          std::abs(pixel.blue() - colour.blue()) <= 6) {
        ++count;
      }
    }
  }
  return count;
}

int PixelsOfColour(TMonitorView& view, int row, const QColor& colour) {
  return PixelsOfColour(view, view.visualRect(view.model()->index(row, 0)), colour);
}

TEST_F(MonitorListTest, EachKindOfLineHasItsColourAndWeight) {
  const QColor blue(0x1f, 0x4e, 0xa8), grey(0x70, 0x70, 0x70), green(0x17, 0x74, 0x2e),
      red(0xb4, 0x1e, 0x1e);
  TSendRecord refusal = Write("");
  refusal.Error = "{LEN8} at column 3: no closing brace";
  const struct {
    const char* Name;
    TSendRecord Record;
    QColor Colour;  // invalid: the list's own text colour
    bool Bold;
  } cases[] = {
      {"write", Write("\x1bQA hello"), {}, false},
      {"pause", {RecordClockMs(), true, "", 300}, {}, false},
      {"refusal", refusal, red, false},
      {"read", Of(TRecordKind::Read, "MMMMMMMMMM"), blue, false},
      {"echo", Of(TRecordKind::Echo, "\x1bQA hello"), grey, false},
      {"answer", Of(TRecordKind::Answer, "\x06", "Answer: ACK in 12 ms"), green, true},
      {"refused", Of(TRecordKind::Answer, "\x15", "Answer: NAK", true), red, true},
  };
  for (const auto& c : cases) monitor().Record(c.Record);
  monitor().Flush();
  QCoreApplication::processEvents();
  ASSERT_EQ(monitor().LineCount(), static_cast<int>(std::size(cases)));
  const QColor text = view().palette().color(QPalette::Text);
  for (int row = 0; row < monitor().LineCount(); ++row) {
    const auto& c = cases[row];
    SCOPED_TRACE(c.Name);
    const QModelIndex index = monitor().Lines->index(row);
    // The line as MonitorLine writes it (after the time of day).
    EXPECT_EQ(Line(row).mid(13), ToQ(MonitorLine(c.Record, 0)).mid(13));
    const QVariant foreground = index.data(Qt::ForegroundRole);
    EXPECT_EQ(foreground.isValid() ? foreground.value<QBrush>().color() : QColor(), c.Colour);
    EXPECT_EQ(index.data(Qt::FontRole).value<QFont>().bold(), c.Bold);
    // As painted: the line's glyphs in its colour, and none of it in another kind's colour.
    const QColor painted = c.Colour.isValid() ? c.Colour : text;
    EXPECT_GT(PixelsOfColour(view(), row, painted), 5);
    for (const QColor& other : {blue, grey, green, red, text}) {
      // (the edges of glyphs in the text colour have every grey)
      if (other == painted || (other == grey && painted == text)) continue;
      EXPECT_EQ(PixelsOfColour(view(), row, other), 0) << other.name().toStdString();
    }
  }
}

// Click, Shift+click, Ctrl+click, Ctrl+A: Ctrl+C and the context menu's "Copy" give the selected
// lines' texts as listed, oldest first, one per line.
TEST_F(MonitorListTest, CopiesTheSelectedLinesAsListed) {
  monitor().Record(Of(TRecordKind::Read, "\xBB\xB6\xD3\xAD"));  // 欢迎
  AddLines(1, 30);
  QClipboard* clipboard = QGuiApplication::clipboard();
  const auto copied = [&] {
    clipboard->setText(QStringLiteral("before"));
    QTest::keyClick(view().viewport(), Qt::Key_C, Qt::ControlModifier);
    return clipboard->text();
  };
  ClickRow(0);
  EXPECT_EQ(copied(), Line(0));
  EXPECT_TRUE(copied().endsWith(QString::fromUtf8("<< read: bb b6 d3 ad  \"欢迎\"")));
  ClickRow(3);
  ClickRow(7, Qt::ShiftModifier);
  EXPECT_EQ(copied(), Lines(3, 7));
  ClickRow(12, Qt::ControlModifier);
  EXPECT_EQ(copied(), Lines(3, 7) + QLatin1Char('\n') + Line(12));
  QTest::keyClick(view().viewport(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(copied(), monitor().Text());

  // The context menu: "Copy" and "Select All", copying the selection.
  ClickRow(2);
  clipboard->setText(QStringLiteral("before"));
  const QStringList captions = ContextMenuCaptions(
      view().viewport(), view().visualRect(monitor().Lines->index(2)).center(), 0);
  EXPECT_EQ(captions, (QStringList{QStringLiteral("Copy"), QStringLiteral("Select All")}));
  EXPECT_EQ(clipboard->text(), Line(2));
}

// A long line does not wrap: the horizontal scroll bar reaches its end.
TEST_F(MonitorListTest, LongLinesReachTheirEndWithTheScrollBar) {
  AddLines(0, 3);
  EXPECT_EQ(view().horizontalScrollBar()->maximum(), 0);  // short lines fit
  monitor().Record(Of(TRecordKind::Read, AnsiString(300, 'A')));
  AddLines(3, 3);
  const QString longest = Line(3);
  ASSERT_TRUE(longest.endsWith(QStringLiteral("\"")));
  const int textWidth = QFontMetrics(view().font()).horizontalAdvance(longest);
  QScrollBar* bar = view().horizontalScrollBar();
  EXPECT_GE(bar->maximum() + view().viewport()->width(), textWidth);
  EXPECT_EQ(view().visualRect(monitor().Lines->index(3)).height(),
            view().visualRect(monitor().Lines->index(0)).height());  // one line, unwrapped
  // Scrolled to the right end: the line's last characters are painted there.
  bar->setValue(bar->maximum());
  QCoreApplication::processEvents();
  const QRect row = view().visualRect(monitor().Lines->index(3));
  const int end = row.left() + 4 + textWidth;
  ASSERT_LE(end, view().viewport()->width());
  EXPECT_GT(PixelsOfColour(view(), QRect(end - 60, row.top(), 60, row.height()),
                           QColor(0x1f, 0x4e, 0xa8)),
            5);
}

// At the end the list follows new lines; scrolled up it keeps the same lines in view, also while
// the oldest lines leave past the bound; back at the end it follows again.
TEST_F(MonitorListTest, FollowsTheEndUnlessScrolledUp) {
  QScrollBar* bar = view().verticalScrollBar();
  AddLines(0, 100);
  EXPECT_TRUE(LastRowInView());
  EXPECT_EQ(bar->value(), bar->maximum());

  bar->setValue(10);
  const QString top = Line(TopRow());
  AddLines(100, 50);
  EXPECT_EQ(Line(TopRow()), top);
  EXPECT_FALSE(LastRowInView());

  AddLines(150, TSendMonitor::kMaxLines);  // 150 of the oldest go, the lines in view with them
  EXPECT_EQ(monitor().LineCount(), TSendMonitor::kMaxLines);
  EXPECT_EQ(bar->value(), 0);
  bar->setValue(5000);
  const QString middle = Line(TopRow());
  AddLines(150 + TSendMonitor::kMaxLines, 300);
  EXPECT_EQ(Line(TopRow()), middle);
  EXPECT_EQ(bar->value(), 4700);

  bar->setValue(bar->maximum());
  AddLines(450 + TSendMonitor::kMaxLines, 10);
  EXPECT_TRUE(LastRowInView());
  EXPECT_TRUE(Line(monitor().LineCount() - 1).endsWith(QStringLiteral("\"line 10459\"")));
}

// While lines keep coming the list takes them at most every kFlushGapMs: the first after a quiet
// time at once, the next ones together at the end of that time, none lost; LineCount() counts
// those on their way too.
TEST_F(MonitorListTest, LinesThatKeepComingAreTakenTogether) {
  QTest::qWait(2 * TSendMonitor::kFlushGapMs);  // quiet
  QElapsedTimer since;
  since.start();
  monitor().Record(Write("line 0"));
  QCoreApplication::processEvents();
  EXPECT_EQ(monitor().Lines->rowCount(), 1);
  monitor().Record(Write("line 1"));
  QCoreApplication::processEvents();
  monitor().Record(Write("line 2"));
  QCoreApplication::processEvents();
  if (since.elapsed() < TSendMonitor::kFlushGapMs) {
    EXPECT_EQ(monitor().Lines->rowCount(), 1);
  }
  EXPECT_TRUE(WaitFor([&] { return monitor().Lines->rowCount() == 3; }));
  monitor().Record(Write("line 3"));
  EXPECT_EQ(monitor().LineCount(), 4);
  EXPECT_EQ(Lines(0, 3).count(QStringLiteral("write: 6c 69 6e 65 20")), 4);
}

// Tab walks from "Monitor" into the list and on to its buttons (Tab is not taken by the list);
// in the list Up moves the selected line, and Down moves on as it does in every box of the
// window.
TEST_F(MonitorListTest, TheListTakesItsPlaceInTheTabOrder) {
  AddLines(0, 5);
  ASSERT_TRUE(ShowActive(*window));
  window->BtnMonitor->setFocus();
  const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    QCoreApplication::processEvents();
    return QApplication::focusWidget()->objectName().toStdString();
  };
  EXPECT_EQ(press(Qt::Key_Tab), "MemoMonitor");
  ClickRow(2);
  EXPECT_EQ(press(Qt::Key_Up), "MemoMonitor");
  EXPECT_EQ(view().SelectedText(), Line(1));
  EXPECT_EQ(press(Qt::Key_Down), "BtnMonitorClear");
  EXPECT_EQ(view().SelectedText(), Line(1));
  EXPECT_EQ(press(Qt::Key_Backtab, Qt::ShiftModifier), "MemoMonitor");
  EXPECT_EQ(press(Qt::Key_Tab), "BtnMonitorClear");
  EXPECT_EQ(press(Qt::Key_Tab), "BtnMonitorSave");
  EXPECT_EQ(press(Qt::Key_Backtab, Qt::ShiftModifier), "BtnMonitorClear");
  EXPECT_EQ(press(Qt::Key_Backtab, Qt::ShiftModifier), "MemoMonitor");
}

// A flood from the device: past the bound the oldest lines go, and each line keeps only the bytes
// it shows, whatever size of record it was given.
TEST_F(MonitorListTest, AFloodOfLongReadsStaysWithinTheBound) {
  constexpr int kReads = TSendMonitor::kMaxLines + 500;
  for (int i = 0; i < kReads; ++i) {
    monitor().Record(
        Of(TRecordKind::Read, AnsiString(std::size_t{64} * 1024, static_cast<char>('A' + i % 26))));
    if (i % 100 == 99) monitor().Flush();
  }
  monitor().Flush();
  QCoreApplication::processEvents();
  ASSERT_EQ(monitor().LineCount(), TSendMonitor::kMaxLines);
  EXPECT_LE(monitor().Lines->Log().HeldBytes(), TSendMonitor::kMaxLines * (kShownLineBytes + 64));
  const QString last = Line(TSendMonitor::kMaxLines - 1);
  const char lastLetter = static_cast<char>('A' + (kReads - 1) % 26);
  EXPECT_TRUE(last.endsWith(QStringLiteral(" ... (65536 bytes)  \"") +
                            QString(kShownLineBytes, QLatin1Char(lastLetter)) + QLatin1Char('"')))
      << last.right(40).toStdString();
  EXPECT_TRUE(
      Line(0).endsWith(QString(kShownLineBytes, QLatin1Char('A' + 500 % 26)) + QLatin1Char('"')));
}

}  // namespace
