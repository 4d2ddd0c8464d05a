#pragma once
// The Qt side of the services that code below the window calls: the message box, the message
// pump and the wake-up of the main-thread queue.
//
// How it works: InstallEventLoopHooks() makes the calling thread (the one that runs the Qt event
// loop) the user-interface thread of the main-thread queue, and installs a wake function that
// queues a call to mainthread::Drain() into the Qt event loop (QMetaObject::invokeMethod with a
// queued connection, safe from any thread), and QCoreApplication::processEvents() as the message
// pump. InstallQtMessageBox() installs a modal QMessageBox with the error icon and an OK button;
// called from a worker thread, the box is shown on the user-interface thread and the worker waits
// until it is closed. Tests install the event-loop hooks but keep a recording box function.
//
// Both need a QApplication to exist. Installing twice does no harm.
//
// ReportCatalogueProblem() shows, once, that a message catalogue could not be used (the problem
// text that StartMessages returned) in a box with the program's title; the window then goes on
// with untranslated texts. Nothing for an empty problem.
#include "support/ansistring.h"

namespace windowservices {

void InstallEventLoopHooks();
void InstallQtMessageBox();
void ReportCatalogueProblem(const AnsiString& problem);

}  // namespace windowservices
