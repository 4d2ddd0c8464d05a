#include "app/window/sendmonitor.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "app/apptext.h"
#include "app/uihooks.h"
#include "app/window/qtext.h"
#include "app/window/textfit.h"
#include "support/mainthread.h"
#include "support/textrules.h"

namespace {

constexpr int kMargin = 8;
constexpr int kButtonHeight = 25;
constexpr int kButtonMinWidth = 75;
constexpr int kListFontPixels = 12;

TSendMonitor::AskFileFunction& AskFile() {
  static TSendMonitor::AskFileFunction ask;
  return ask;
}

QString AskFileWithDialog(QWidget* parent) {
  return QFileDialog::getSaveFileName(parent, Tr("Save the monitor"),
                                      QStringLiteral("ledtest-monitor.txt"),
                                      Tr("Text files (*.txt);;All files (*)"));
}

QPushButton* MakePanelButton(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

// The colour of a line: what the device sent in blue, its echo in grey, an answer in green, a
// refused or missing answer and a command error in red; writes and pauses as the list's text.
QTextCharFormat LineFormat(const TSendRecord& record) {
  QTextCharFormat format;
  switch (record.Kind) {
    case TRecordKind::Read:
      format.setForeground(QColor(0x1f, 0x4e, 0xa8));
      break;
    case TRecordKind::Echo:
      format.setForeground(QColor(0x70, 0x70, 0x70));
      break;
    case TRecordKind::Answer:
      format.setForeground(record.Refused ? QColor(0xb4, 0x1e, 0x1e) : QColor(0x17, 0x74, 0x2e));
      format.setFontWeight(QFont::Bold);
      break;
    case TRecordKind::Sent:
      if (!record.Error.empty()) format.setForeground(QColor(0xb4, 0x1e, 0x1e));
      break;
  }
  return format;
}

}  // namespace

TSendMonitor::TSendMonitor(QWidget* parent) : QFrame(parent), self_(this) {
  setObjectName(QStringLiteral("PanelMonitor"));
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  MemoMonitor = new QPlainTextEdit(this);
  MemoMonitor->setObjectName(QStringLiteral("MemoMonitor"));
  MemoMonitor->setReadOnly(true);
  // A long write wraps, so that its text after the hex bytes stays in view.
  MemoMonitor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  MemoMonitor->setMaximumBlockCount(kMaxLines);
  MemoMonitor->setTabChangesFocus(true);
  BtnMonitorClear = MakePanelButton(this, "BtnMonitorClear", Tr("Clear"));
  BtnMonitorSave = MakePanelButton(this, "BtnMonitorSave", Tr("Save..."));
  connect(BtnMonitorClear, &QPushButton::clicked, this, [this] { Clear(); });
  connect(BtnMonitorSave, &QPushButton::clicked, this, [this] { Save(); });
  QWidget::setTabOrder(MemoMonitor, BtnMonitorClear);
  QWidget::setTabOrder(BtnMonitorClear, BtnMonitorSave);
}

void TSendMonitor::Record(TSendRecord record) {
  if (!recorder_.Add(std::move(record))) return;  // a flush is already on its way
  QPointer<TSendMonitor> self = self_;
  mainthread::Post([self] {
    if (self) self->Flush();
  });
}

void TSendMonitor::Flush() {
  std::size_t dropped = 0;
  const std::vector<TSendRecord> records = recorder_.Take(&dropped);
  if (records.empty() && dropped == 0) return;
  // The local time of day: the offset from UTC is taken once per batch.
  const std::int64_t offsetMs =
      static_cast<std::int64_t>(QDateTime::currentDateTime().offsetFromUtc()) * 1000;
  QScrollBar* scroll = MemoMonitor->verticalScrollBar();
  const bool atEnd = scroll->value() == scroll->maximum();
  QTextDocument* document = MemoMonitor->document();
  QTextCursor cursor(document);
  cursor.movePosition(QTextCursor::End);
  cursor.beginEditBlock();
  bool first = document->isEmpty();
  const auto append = [&](const QString& line, const QTextCharFormat& format) {
    if (!first) cursor.insertBlock();
    first = false;
    cursor.insertText(line, format);
  };
  if (dropped > 0) {
    append(ToQ(AppTextF("(%s lines left out: the window fell behind)",
                        {IntToText(static_cast<int>(dropped))})),
           LineFormat(TSendRecord{}));
  }
  for (const TSendRecord& record : records) {
    append(ToQ(MonitorLine(record, record.TimeMs + offsetMs)), LineFormat(record));
  }
  cursor.endEditBlock();
  if (atEnd) scroll->setValue(scroll->maximum());
}

void TSendMonitor::Clear() {
  Flush();  // what is on its way belongs to the cleared past too
  MemoMonitor->clear();
}

void TSendMonitor::Save() {
  Flush();
  const QString path = AskFile() ? AskFile()(window()) : AskFileWithDialog(window());
  if (path.isEmpty()) return;
  QString text = MemoMonitor->toPlainText();
  if (!text.isEmpty()) text += QLatin1Char('\n');
  QSaveFile file(path);
  const QByteArray bytes = text.toUtf8();
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    uihooks::ShowMessageBox(
        AppText("ERROR"), AppTextF("Cannot save %s: %s", {FromQ(path), FromQ(file.errorString())}));
  }
}

QString TSendMonitor::Text() const { return MemoMonitor->toPlainText(); }

int TSendMonitor::LineCount() const {
  return MemoMonitor->document()->isEmpty() ? 0 : MemoMonitor->document()->blockCount();
}

void TSendMonitor::Arrange() {
  const int buttonWidth = std::max(
      {kButtonMinWidth, FittingButtonWidth(BtnMonitorClear), FittingButtonWidth(BtnMonitorSave)});
  const int right = width() - 4 * kMargin;  // in line with the right edge of "Send" above
  const int buttonLeft = right - buttonWidth;
  BtnMonitorClear->setGeometry(buttonLeft, kMargin, buttonWidth, kButtonHeight);
  BtnMonitorSave->setGeometry(buttonLeft, kMargin + kButtonHeight + kMargin / 2, buttonWidth,
                              kButtonHeight);
  const int listLeft = 13;  // in line with "PortsConfig" above
  MemoMonitor->setGeometry(listLeft, kMargin, buttonLeft - kMargin - listLeft,
                           height() - 2 * kMargin);
}

void TSendMonitor::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Arrange();
}

void TSendMonitor::showEvent(QShowEvent* event) {
  if (!fontSet_) {
    fontSet_ = true;
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(kListFontPixels);
    MemoMonitor->setFont(fixed);
  }
  QFrame::showEvent(event);
}

TSendMonitor::AskFileFunction TSendMonitor::SetAskFileFunction(AskFileFunction ask) {
  AskFileFunction previous = std::move(AskFile());
  AskFile() = std::move(ask);
  return previous;
}
