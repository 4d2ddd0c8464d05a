#pragma once
// What the command interpreter needs from the main window (app/commandsender.h: TSendTarget):
// the row texts and their shortening, the row width, the port writer and the pause.
//
// How it works: every access to a control runs on the user-interface thread through
// mainthread::Synchronize, which runs it at once on that thread and makes a worker wait for it,
// so sendout works the same for the send buttons and for the demonstration worker. Writes go to
// wk_comm on the calling thread. A pause on the user-interface thread blocks it (the window does
// not respond meanwhile). On a worker, the destruction of the window ends a pause at once and the
// command with the silent abort, so that nothing more is written.
#include <memory>

class TSendTarget;
class Tmain;

std::unique_ptr<TSendTarget> MakeWindowSendTarget(Tmain& window);
