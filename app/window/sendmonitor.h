#pragma once
// The main window's monitor: a panel listing every write and pause that the window's sends put
// on the line, with the time, the bytes in hex and the bytes as GBK text (app/sendrecord.h, the
// lines of ledsend --verbose with the time and text added), and what the device sent and answered
// ("<< read:", "<< echo:", "<< answer:"), each kind in a colour of its own.
//
// How it works: the send observer (windowsendobserver.h) calls Record() on the thread that sends,
// after the write or before the pause, so the record never delays a byte. Record() only appends to
// a bounded recorder; the first record of a batch posts one call through the main-thread queue
// (support/mainthread.h), and that call, on the user-interface thread, takes everything collected
// so far and adds it to the list's model in one go. The model keeps the last kMaxLines lines as
// compact records (app/monitorlog.h, a few dozen bytes a line), and the recorder holds at most as
// many, so a demonstration running for hours stays within the bound even when the window falls
// behind. A line's text is made only when the list paints it, or when it is copied or saved
// (monitorview.h). The panel records while it is hidden too; "Clear" empties it and "Save..."
// writes it as UTF-8 text to a file chosen in a file dialog. The list takes its fixed-pitch font
// when the panel is first shown: loading that font costs milliseconds at the window's start, where
// the panel is hidden.
//
// Errors: a file that cannot be written is reported in a message box (uihooks) naming the file
// and the system's reason; the list stays as it is. Record() never raises into the sender except
// for std::bad_alloc.
#include <QElapsedTimer>
#include <QFrame>
#include <QPointer>
#include <QString>
#include <functional>

#include "app/sendrecord.h"
#include "app/window/monitorview.h"

class QPushButton;
class QTimer;
class TMonitorModel;

class TSendMonitor : public QFrame {
  Q_OBJECT

 public:
  static constexpr int kMaxLines = 10000;
  // The least time between two batches taken into the list while records keep coming.
  static constexpr int kFlushGapMs = 40;

  explicit TSendMonitor(QWidget* parent);

  // Any thread.
  void Record(TSendRecord record);

  // User-interface thread: appends what the recorder holds now (also run by the posted call when
  // the last batch is kFlushGapMs old, else by a timer at that time).
  void Flush();
  void Clear();
  void Save();
  // The listed lines, oldest first, joined by line feeds; the records on their way to the list are
  // taken in first, as in LineCount().
  QString Text();
  int LineCount();

  // Lays the list and the two buttons out in the panel's size.
  void Arrange();

  // How Save() asks for the file: returns the chosen path or an empty text for "cancelled".
  // Tests replace it; returns the previous one. An empty function restores the file dialog.
  using AskFileFunction = std::function<QString(QWidget* parent)>;
  static AskFileFunction SetAskFileFunction(AskFileFunction ask);

  TMonitorModel* Lines = nullptr;
  TMonitorView* MemoMonitor = nullptr;
  QPushButton* BtnMonitorClear = nullptr;
  QPushButton* BtnMonitorSave = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // The posted call: flushes now, or arms the timer for the end of the gap since the last batch.
  void FlushSoon();

  bool fontSet_ = false;
  QTimer* flushTimer_ = nullptr;
  QElapsedTimer lastFlush_;
  TSendRecorder recorder_{kMaxLines};
  QPointer<TSendMonitor> self_;
};
