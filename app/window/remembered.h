#pragma once
// The operator's last choices (model file, port, speed, data bits, stop bits, the display's
// address), kept between runs in an INI file written with QSettings: by default
// $XDG_CONFIG_HOME/ledtest/ledtest.ini (~/.config/ledtest/ledtest.ini).
//
// How it works: Load reads the six values as bytes (the port name and the model path may hold
// any byte); a missing file, one that cannot be read, one QSettings cannot parse or one without
// these keys (garbage) means "nothing remembered", never an error, and so does a file larger than
// 64 KiB (not one the window wrote: it is never parsed). Save writes the values and flushes at
// once, and writes nothing else: whatever else the file held is dropped. It leaves alone what
// cannot be read, is no file (a locked file, a folder) or is larger than 64 KiB, and a garbage
// file is replaced by good values. A failed write changes nothing else. Nothing here raises or
// shows a message. The network ports opened before are kept beside them.
#include <vector>

#include "support/ansistring.h"

struct TRemembered {
  AnsiString Model;  // the model file's path
  AnsiString Port;
  AnsiString BaudRate;
  AnsiString DataBits;
  AnsiString StopBits;
  bool Found = false;       // the file names a model (Model is empty when the name was unusable)
  AnsiString Address = {};  // the address box's text ({ADDR}); empty: the model's
  // The network ports opened before, most recent first (app/networkports.h).
  std::vector<AnsiString> NetworkPorts = {};

  bool operator==(const TRemembered&) const = default;
};

// The default file: QStandardPaths' generic configuration folder + "/ledtest/ledtest.ini".
AnsiString DefaultRememberedFile();

TRemembered LoadRemembered(const AnsiString& file);
void SaveRemembered(const AnsiString& file, const TRemembered& choices);
