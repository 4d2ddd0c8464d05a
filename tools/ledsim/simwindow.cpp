/*
 * Builds the virtual display's window and moves frames from the receiver thread into it. Post
 * hands each frame to feed_ and, when the feed asks for it, queues a call on the window's own
 * thread that starts a single-shot 50 ms timer. When the timer fires, TakeQueued drains the feed
 * in one batch into the sign view, the status line and the log. SaveLog and AskSaveLog write the
 * log's text to a file the user picks.
 */
#include "tools/ledsim/simwindow.h"

#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace ledsim {

// feed_ is given kLogLines and kLogBytesPerFrame, so it can bound what it queues between takes.
TSimWindow::TSimWindow(const QString& linkPath, const QString& devicePath, std::int64_t originNs,
                       const TSessionOptions& options)
    : feed_(options, originNs, kLogLines, kLogBytesPerFrame) {
  setWindowTitle(QStringLiteral("ledsim - %1").arg(linkPath));
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);

  auto* port = new QLabel(
      QStringLiteral("Virtual display on <b>%1</b> (%2). Pick it in the tool's \"Ports:\" list.")
          .arg(linkPath.toHtmlEscaped(), devicePath.toHtmlEscaped()),
      central);
  port->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(port);

  sign_ = new TSignView(central);
  layout->addWidget(sign_, 3);

  // A Baud of 0 or less means the line speed is not fixed, so the status line says so instead of
  // formatting settings.
  lineText_ =
      options.Line.Baud > 0
          ? QStringLiteral("line %1").arg(QString::fromStdString(FormatLineSettings(options.Line)))
          : QStringLiteral("any line speed");
  status_ = new QLabel(central);
  status_->setObjectName(QStringLiteral("status"));
  layout->addWidget(status_);

  log_ = new QPlainTextEdit(central);
  log_->setObjectName(QStringLiteral("log"));
  log_->setReadOnly(true);
  log_->setMaximumBlockCount(kLogLines);
  log_->setLineWrapMode(QPlainTextEdit::NoWrap);
  log_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(log_, 2);

  auto* buttons = new QHBoxLayout();
  auto* save = new QPushButton(QStringLiteral("Save log..."), central);
  save->setObjectName(QStringLiteral("saveLog"));
  auto* clear = new QPushButton(QStringLiteral("Clear log"), central);
  clear->setObjectName(QStringLiteral("clearLog"));
  buttons->addStretch(1);
  buttons->addWidget(clear);
  buttons->addWidget(save);
  layout->addLayout(buttons);
  connect(save, &QPushButton::clicked, this, &TSimWindow::AskSaveLog);
  connect(clear, &QPushButton::clicked, log_, &QPlainTextEdit::clear);

  // Single-shot, and Post starts it only when it is idle, so a burst is gathered into one take:
  // 1000 frames arriving within 50 ms give a single TakeQueued.
  takeTimer_.setSingleShot(true);
  takeTimer_.setInterval(50);
  connect(&takeTimer_, &QTimer::timeout, this, &TSimWindow::TakeQueued);

  setCentralWidget(central);
  TakeQueued();  // nothing has arrived: the sign as its model looks, dark
  resize(900, 600);
}

void TSimWindow::Post(const TFrame& frame, TSessionAnswer* answer) {
  if (!feed_.Push(frame, answer)) return;  // the window has been told already
  // A QTimer must be started from the thread it lives in, so the start is queued to the window's
  // thread rather than done on the receiver.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (!takeTimer_.isActive()) takeTimer_.start();
      },
      Qt::QueuedConnection);
}

// Example: a seven-segment sign with Width 4 gives "Sign: 4 digits, seven segments, ..." followed
// by the protocol, brightness, clock, line, and the batch's frame and byte counts.
QString TSimWindow::StatusText(const TFeedBatch& batch) const {
  const TSignPicture& picture = batch.Picture;
  const QString face =
      picture.Look.Face == TFace::SevenSegment
          ? QStringLiteral("%1 digits, seven segments").arg(picture.Width)
          : QStringLiteral("%1 x %2 bytes, dot matrix").arg(picture.Rows).arg(picture.Width);
  QString protocol;
  switch (picture.Look.Protocol) {
    case TProtocol::Auto:
      protocol = QStringLiteral("ESC or framed, address %1").arg(picture.Look.Address);
      break;
    case TProtocol::Esc:
      protocol = QStringLiteral("ESC protocol");
      break;
    case TProtocol::Framed:
      protocol = QStringLiteral("framed, address %1").arg(picture.Look.Address);
      break;
  }
  return QStringLiteral("Sign: %1, %2, brightness %3 of %4, clock %5 | %6 | %7 frames, %8 bytes")
      .arg(face, protocol)
      .arg(picture.State.Brightness)
      .arg(kMaxBrightness)
      .arg(QString::fromStdString(FormatClock(picture.State.Clock)), lineText_)
      .arg(batch.Frames)
      .arg(batch.Bytes);
}

void TSimWindow::TakeQueued() {
  const TFeedBatch batch = feed_.Take();
  sign_->SetPicture(batch.Picture);
  status_->setText(StatusText(batch));
  // The sign and status line are refreshed on every take; the log is touched only when there are
  // new lines or a drop to report.
  if (batch.Lines.empty() && batch.DroppedLines == 0) return;
  QString text;
  // The drop notice goes first, ahead of the lines that did arrive in this batch.
  if (batch.DroppedLines > 0) {
    text += QStringLiteral("(%1 log lines left out: frames came faster than they could be listed)")
                .arg(batch.DroppedLines);
  }
  for (const std::string& line : batch.Lines) {
    if (!text.isEmpty()) text += QLatin1Char('\n');
    text += QString::fromStdString(line);
  }
  // Follow the newest line only while the view is at the end (the user has not scrolled up).
  QScrollBar* bar = log_->verticalScrollBar();
  // Both values are read before appending, because appending raises maximum() and would make a
  // view at the end look scrolled up.
  const bool follow = bar->value() >= bar->maximum();
  const int kept = bar->value();
  log_->appendPlainText(text);
  bar->setValue(follow ? bar->maximum() : kept);
}

bool TSimWindow::SaveLog(const QString& path, QString& error) const {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
    error = file.errorString();
    return false;
  }
  QByteArray text = log_->toPlainText().toUtf8();
  // Ends the file with a newline after the last line; an empty log gives an empty file.
  if (!text.isEmpty()) text += '\n';
  // A short write or a failed flush counts as failure, so a full disk is reported rather than
  // leaving a truncated file.
  if (file.write(text) != text.size() || !file.flush()) {
    error = file.errorString();
    return false;
  }
  file.close();
  return true;
}

void TSimWindow::AskSaveLog() {
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Save the frame log"), QStringLiteral("ledsim-log.txt"),
      QStringLiteral("Text files (*.txt);;All files (*)"));
  // An empty path means the user cancelled the dialog.
  if (path.isEmpty()) return;
  QString error;
  if (!SaveLog(path, error)) {
    QMessageBox::warning(this, QStringLiteral("ledsim"),
                         QStringLiteral("The log could not be saved to %1: %2\nPick another file.")
                             .arg(path, error));
  }
}

}  // namespace ledsim
