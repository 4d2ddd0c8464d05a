#pragma once
// Where the running program lies: models and catalogues are looked for beside it.
#include "support/ansistring.h"

// Full path of the running program file (/proc/self/exe resolved; GetModuleFileNameW on Windows,
// with "/" for "\\"); empty when it cannot be read.
AnsiString ProgramFilePath();

// The folder of the program file with its trailing "/"; empty when the path cannot be read.
AnsiString ProgramFolder();

// The user's own data folder with its trailing "/": $XDG_DATA_HOME when it is absolute, else
// ~/.local/share/ (HOME, else the password database) on Linux; %APPDATA% on Windows. Empty when
// none is known.
AnsiString UserDataFolder();
