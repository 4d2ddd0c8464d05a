#pragma once
// Ending the program on SIGTERM, SIGHUP and SIGINT the way closing the window ends it: the event
// loop returns (with 128 + the signal as the exit status), and the window is then destroyed as
// usual - its send is stopped and its worker joined, the port is closed and its device given
// back the terminal settings it had before the window opened it.
//
// How it works: support/endsignals.h turns the signals into bytes on a pipe; a QSocketNotifier on
// its read end runs in the Qt event loop and asks the application to exit. A second signal of the
// same kind, should the end hang, ends the program the default way. One instance at a time, made
// after the QApplication and before its event loop runs; the handlers are put back when it is
// destroyed.
//
// Errors: when the pipe cannot be made, nothing is installed and Installed() is false (the
// signals then end the program as before).
#include <QObject>

class QSocketNotifier;

class TSignalEnd : public QObject {
 public:
  explicit TSignalEnd(QObject* parent = nullptr);
  ~TSignalEnd() override;
  TSignalEnd(const TSignalEnd&) = delete;
  TSignalEnd& operator=(const TSignalEnd&) = delete;

  bool Installed() const { return notifier_ != nullptr; }

 private:
  void Arrived();

  int readFd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
};
