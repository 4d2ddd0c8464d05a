#pragma once
// ledsend's program: the options as UTF-8 (or the terminal's encoding on Linux), the exit status
// as the result. Called by the system's entry point (entry_posix.cpp, entry_win32.cpp).
int LedsendMain(int argc, char** argv);
