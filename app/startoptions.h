#pragma once
// The window's command line: --port NAME and --model FILE choose what the window starts with,
// --help prints the usage. Qt-free, so that it is parsed (and refused) before any display is
// needed.
//
// How it works: the arguments are read in order. --port NAME and --model FILE (also written
// --port=NAME) are this program's; their values are checked at once: a model is looked up as
// ledsend -m looks it up (a path, or the bare name of a model in the model folders) and must be a
// file that can be read whole (app/modelfile.h); a port must lead to a character device that is a
// serial line and not the system console (serial/devicecheck.h), or be a network name
// ("tcp://..."), and must not be a stale link of the virtual ports folder. Every other argument
// is left for Qt (its own options such as -platform offscreen); an unknown one that starts with
// "--" and is not one of Qt's is a usage error, so a misspelt option is not silently ignored.
// Nothing is opened or changed here.
#include <vector>

#include "support/ansistring.h"

struct TStartOptions {
  AnsiString Port;   // empty: the remembered port, else the first listed one
  AnsiString Model;  // the model file's path; empty: the remembered model, else the first one
  bool Help = false;
};

enum class TStartParse { Run, Help, Usage };

extern const char kStartUsageText[];

// Parses argv; on TStartParse::Usage, error says what is wrong (one line, without the program's
// name). modelFolders: where a bare model name is looked up.
TStartParse ParseStartOptions(int argc, const char* const* argv,
                              const std::vector<AnsiString>& modelFolders, TStartOptions& options,
                              AnsiString& error);
