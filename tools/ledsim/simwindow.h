#pragma once
// The virtual display's window: the sign as it would look (TSignView), a status line, and the
// frame log (every frame with time, gap, hex and text, and what the sign ignored of it).
//
// How it works: the receiver thread hands each frame to Post(), which reads it into the sign and
// queues the log lines (TSignFeed); the window takes what is queued at most every 50 ms, so a
// flood of frames costs it a bounded amount of work and memory. The log keeps its last
// kLogLines lines, follows the newest unless the user has scrolled up, and can be saved as text.
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdint>

#include "tools/ledsim/signfeed.h"
#include "tools/ledsim/signview.h"

namespace ledsim {

class TSimWindow : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kLogLines = 10000;
  // A frame's log line shows at most this many of its bytes.
  static constexpr std::size_t kLogBytesPerFrame = 256;

  TSimWindow(const QString& linkPath, const QString& devicePath, std::int64_t originNs,
             const TSessionOptions& options);

  // Any one thread at a time (the receiver): reads the frame into the sign and queues its lines;
  // answer, when given, receives what the sign sends back.
  void Post(const TFrame& frame, TSessionAnswer* answer = nullptr);
  // Takes what is queued now (user-interface thread; the timer calls it too).
  void TakeQueued();
  // Writes the log as UTF-8 text; false and error() when the file cannot be written.
  bool SaveLog(const QString& path, QString& error) const;

  TSignView* Sign() const { return sign_; }
  QPlainTextEdit* Log() const { return log_; }

 private:
  void AskSaveLog();
  QString StatusText(const TFeedBatch& batch) const;

  TSignFeed feed_;
  TSignView* sign_;
  QLabel* status_;
  QPlainTextEdit* log_;
  QTimer takeTimer_;
  QString lineText_;
};

}  // namespace ledsim
