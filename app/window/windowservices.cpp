#include "app/window/windowservices.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>
#include <mutex>

#include "app/apptext.h"
#include "app/uihooks.h"
#include "app/window/errordisplay.h"
#include "app/window/qtext.h"
#include "support/mainthread.h"

namespace windowservices {
namespace {

bool OnQtMainThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

// Held while a wake-up is queued and taken by the wake-up when it runs. Qt's queue already orders
// the two, but the queued call is made on the calling thread and destroyed on the user-interface
// thread inside Qt, whose own locking ThreadSanitizer cannot see; this lock shows it that order.
std::mutex& WakeOrder() {
  static std::mutex order;
  return order;
}

void WakeEventLoop() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  const std::lock_guard queuing(WakeOrder());
  QMetaObject::invokeMethod(
      app,
      [] {
        { const std::lock_guard queued(WakeOrder()); }
        mainthread::Drain();
      },
      Qt::QueuedConnection);
}

void PumpMessages() {
  // Only the user-interface thread has window messages; elsewhere there is nothing to pump.
  if (OnQtMainThread()) QCoreApplication::processEvents();
}

void ShowQtMessageBox(const AnsiString& title, const AnsiString& text) {
  mainthread::Synchronize([&] {
    QMessageBox box(QMessageBox::Critical, ToQ(title), ToQ(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
  });
}

}  // namespace

void InstallEventLoopHooks() {
  mainthread::BindToCurrentThread();
  mainthread::SetWakeFunction(WakeEventLoop);
  uihooks::SetProcessMessagesFunction(PumpMessages);
}

void InstallQtMessageBox() { uihooks::SetMessageBoxFunction(ShowQtMessageBox); }

void ReportCatalogueProblem(const AnsiString& problem) {
  if (problem.empty()) return;
  // The catalogue that would translate the note may be the one that failed: then it is English.
  uihooks::ShowMessageBox(
      errordisplay::ApplicationTitle(),
      AppText("The message catalogue cannot be used; the texts stay untranslated.") + "\n\n" +
          problem);
}

}  // namespace windowservices
