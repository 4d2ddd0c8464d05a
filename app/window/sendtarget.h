#pragma once
// What the command interpreter needs from the main window (app/commandsender.h: TSendTarget):
// the row texts and their shortening, the row width, the port writer and the pause.
//
// How it works: every access to a control runs on the user-interface thread through
// mainthread::Synchronize, which runs it at once on that thread and makes a worker wait for it,
// so sendout works the same on the send worker and on the user-interface thread (where a pause
// blocks the window). Writes go to wk_comm on the calling thread. On the worker a pause waits on
// the window's stop signal: a stop, or the destruction of the window, ends the pause at once and
// the command with the silent abort, so that nothing more is written (a write that has started
// completes). Pauses of 200 ms or more are counted down in the status line. A message box of the
// interpreter is noted, so the demonstration can end after it. WriteBytes and Pause are the one
// place every write and pause of the window goes through; each is recorded in the monitor
// (sendmonitor.h): a write once it has been done, a pause as it starts.
#include <memory>

class TSendTarget;
class Tmain;

std::unique_ptr<TSendTarget> MakeWindowSendTarget(Tmain& window);
