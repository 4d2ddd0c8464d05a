#pragma once
// The virtual display's window: what the sign would show (the text of the last frame, large) and
// what went over the line (a scrolling log of every frame with time, gap, hex and text).
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <cstdint>

#include "tools/ledsim/framesplitter.h"

namespace ledsim {

class TSimWindow : public QMainWindow {
  Q_OBJECT

 public:
  TSimWindow(const QString& linkPath, const QString& devicePath, std::int64_t originNs);

  // Shows a frame (user-interface thread only).
  void ShowFrame(const TFrame& frame);

 private:
  QLabel* sign_;
  QLabel* status_;
  QPlainTextEdit* log_;
  std::int64_t originNs_;
  qint64 totalBytes_ = 0;
  QString linkPath_;
};

}  // namespace ledsim
