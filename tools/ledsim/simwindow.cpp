#include "tools/ledsim/simwindow.h"

#include <QFont>
#include <QFontDatabase>
#include <QVBoxLayout>

namespace ledsim {

TSimWindow::TSimWindow(const QString& linkPath, const QString& devicePath, std::int64_t originNs)
    : originNs_(originNs), linkPath_(linkPath) {
  setWindowTitle(QStringLiteral("ledsim - %1").arg(linkPath));
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);

  auto* port = new QLabel(
      QStringLiteral("Virtual display on <b>%1</b> (%2). Pick it in the tool's \"Ports:\" list.")
          .arg(linkPath.toHtmlEscaped(), devicePath.toHtmlEscaped()),
      central);
  port->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(port);

  sign_ = new QLabel(QStringLiteral("(waiting for bytes)"), central);
  sign_->setObjectName(QStringLiteral("sign"));
  QFont big = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  big.setPixelSize(48);
  big.setBold(true);
  sign_->setFont(big);
  sign_->setAlignment(Qt::AlignCenter);
  sign_->setMinimumHeight(120);
  sign_->setStyleSheet(QStringLiteral("background:#111; color:#f33; padding:12px;"));
  sign_->setTextFormat(Qt::PlainText);
  layout->addWidget(sign_);

  status_ = new QLabel(QStringLiteral("0 frames, 0 bytes"), central);
  layout->addWidget(status_);

  log_ = new QPlainTextEdit(central);
  log_->setObjectName(QStringLiteral("log"));
  log_->setReadOnly(true);
  log_->setMaximumBlockCount(10000);
  log_->setLineWrapMode(QPlainTextEdit::NoWrap);
  log_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(log_, 1);

  setCentralWidget(central);
  resize(760, 480);
}

void TSimWindow::ShowFrame(const TFrame& frame) {
  sign_->setText(QString::fromStdString(SignText(frame.Bytes)));
  totalBytes_ += static_cast<qint64>(frame.Bytes.size());
  status_->setText(QStringLiteral("%1 frames, %2 bytes").arg(frame.Index).arg(totalBytes_));
  log_->appendPlainText(QString::fromStdString(FormatFrameLine(frame, originNs_)));
}

}  // namespace ledsim
