#include "app/window/sendmonitor.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>
#include <numeric>
#include <vector>

#include "app/apptext.h"
#include "app/uihooks.h"
#include "app/window/monitormodel.h"
#include "app/window/qtext.h"
#include "app/window/textfit.h"
#include "support/mainthread.h"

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

// The list's font: the desktop's fixed-pitch family (named as resolved: an alias such as
// "Monospace" would let the families after it take over Latin text), then the window's own
// families for what it lacks, so that Chinese comes from the face the window already uses. Unhinted
// as the window's: the fixed-pitch font's own Chinese fallback, hinted, read some 3 MB of a Chinese
// font file into memory the first time a Chinese line showed.
QFont ListFont(const QFont& windowFont) {
  QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fixed.setFamilies(QStringList{QFontInfo(fixed).family()} + windowFont.families());
  fixed.setPixelSize(kListFontPixels);
  fixed.setHintingPreference(QFont::PreferNoHinting);
  return fixed;
}

}  // namespace

TSendMonitor::TSendMonitor(QWidget* parent) : QFrame(parent), self_(this) {
  setObjectName(QStringLiteral("PanelMonitor"));
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  Lines = new TMonitorModel(kMaxLines, this);
  MemoMonitor = new TMonitorView(Lines, this);
  MemoMonitor->setObjectName(QStringLiteral("MemoMonitor"));
  BtnMonitorClear = MakePanelButton(this, "BtnMonitorClear", Tr("Clear"));
  BtnMonitorSave = MakePanelButton(this, "BtnMonitorSave", Tr("Save..."));
  connect(BtnMonitorClear, &QPushButton::clicked, this, [this] { Clear(); });
  connect(BtnMonitorSave, &QPushButton::clicked, this, [this] { Save(); });
  QWidget::setTabOrder(MemoMonitor, BtnMonitorClear);
  QWidget::setTabOrder(BtnMonitorClear, BtnMonitorSave);
  flushTimer_ = new QTimer(this);
  flushTimer_->setSingleShot(true);
  connect(flushTimer_, &QTimer::timeout, this, [this] { Flush(); });
}

void TSendMonitor::Record(TSendRecord record) {
  if (!recorder_.Add(std::move(record))) return;  // a flush is already on its way
  QPointer<TSendMonitor> self = self_;
  mainthread::Post([self] {
    if (self) self->FlushSoon();
  });
}

void TSendMonitor::FlushSoon() {
  if (flushTimer_->isActive()) return;  // the batch goes with the one the timer waits for
  const qint64 since = lastFlush_.isValid() ? lastFlush_.elapsed() : kFlushGapMs;
  if (since >= kFlushGapMs) {
    Flush();
  } else {
    flushTimer_->start(static_cast<int>(kFlushGapMs - since));
  }
}

void TSendMonitor::Flush() {
  flushTimer_->stop();
  std::size_t dropped = 0;
  const std::vector<TSendRecord> records = recorder_.Take(&dropped);
  if (records.empty() && dropped == 0) return;
  lastFlush_.start();
  // The local time of day: the offset from UTC is taken once per batch.
  const std::int64_t offsetMs =
      static_cast<std::int64_t>(QDateTime::currentDateTime().offsetFromUtc()) * 1000;
  const TMonitorView::TPlace place = MemoMonitor->Place();
  const std::size_t gone = Lines->Append(records, dropped, offsetMs);
  MemoMonitor->KeepPlace(place, gone);
}

void TSendMonitor::Clear() {
  Flush();  // what is on its way belongs to the cleared past too
  Lines->Clear();
}

void TSendMonitor::Save() {
  Flush();
  const QString path = AskFile() ? AskFile()(window()) : AskFileWithDialog(window());
  if (path.isEmpty()) return;
  QString text = Text();
  if (!text.isEmpty()) text += QLatin1Char('\n');
  QSaveFile file(path);
  const QByteArray bytes = text.toUtf8();
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    uihooks::ShowMessageBox(
        AppText("ERROR"), AppTextF("Cannot save %s: %s", {FromQ(path), FromQ(file.errorString())}));
  }
}

QString TSendMonitor::Text() {
  Flush();
  std::vector<int> rows(static_cast<std::size_t>(Lines->rowCount()));
  std::iota(rows.begin(), rows.end(), 0);
  return Lines->Text(rows);
}

int TSendMonitor::LineCount() {
  Flush();
  return Lines->rowCount();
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
    MemoMonitor->setFont(ListFont(font()));
  }
  QFrame::showEvent(event);
}

TSendMonitor::AskFileFunction TSendMonitor::SetAskFileFunction(AskFileFunction ask) {
  AskFileFunction previous = std::move(AskFile());
  AskFile() = std::move(ask);
  return previous;
}
