#pragma once
// What the command interpreter needs from the main window (app/commandsender.h: TSendTarget):
// the row texts and their shortening, the row width, the display's address, the port writer and
// the pause; the reason of a command error goes to the monitor.
//
// How it works: on the user-interface thread the rows and the width are read from the controls.
// On the send worker the rows are read from the copy the window keeps of every box (Tmain's
// sendRows_, updated at each edit), so a row token sends what the box holds when the token is
// reached and the first byte never waits for the user-interface thread; shortening a row changes
// the box through mainthread::Synchronize (which runs it on that thread and makes the worker wait
// for it), and with it the copy. The width and the address are copied as the send starts. Writes
// go to wk_comm on the calling thread. On the worker a pause waits on the window's stop signal: a
// stop, or the destruction of the window, ends the pause at once and the command with the silent
// abort, so that nothing more is written; a write still waiting for the device is aborted by the
// stop (Tmain::AbortWrite) and ends the command the same way. Pauses of 200 ms or more are counted
// down in the status line. A message box of the interpreter is noted, so the demonstration can end
// after it. WriteBytes and Pause are the one place every write and pause of the window goes
// through; each is recorded in the monitor (sendmonitor.h): a write once it has been done, a pause
// as it starts.
#include <memory>

class TSendTarget;
class Tmain;

std::unique_ptr<TSendTarget> MakeWindowSendTarget(Tmain& window);
