#pragma once
// The end signals of a program with an event loop: SIGTERM, SIGHUP and SIGINT turned into bytes
// on a pipe that the loop watches, so the program can end the way closing its window ends it.
//
// How it works: Install() makes a non-blocking pipe and installs a handler for each of the three
// signals that only writes the signal's number into the pipe (async-signal-safe). Each handler is
// installed with SA_RESETHAND, so a second signal of the same kind ends the program the default
// way should the orderly end hang. The caller watches the returned descriptor (a QSocketNotifier)
// and reads the number with Take(). Uninstall() puts the handlers found at Install() back and
// closes the pipe. One installation at a time.
//
// Errors: when the pipe cannot be made, Install() returns -1 and installs nothing (the signals then
// end the program as before). On Windows there are no such signals for a window program (its end
// arrives as a window message), and Install() returns -1 there.
namespace endsignals {

// The pipe's read end, or -1 when nothing was installed.
int Install();
// The number of the next signal read from fd, or 0 when none is waiting.
int Take(int fd);
// Puts the previous handlers back and closes both ends; fd -1 does nothing.
void Uninstall(int fd);

}  // namespace endsignals
