#pragma once
// The system's port names behind app/ports.cpp: the tty class and the virtual ports folder on
// Linux (ports_posix.cpp), the registry's COM ports on Windows (ports_win32.cpp). ports.cpp owns
// the order of the list; a backend only finds names.
#include <vector>

#include "app/ports.h"

// The ports found under roots, in no particular order. A folder or key that cannot be read gives
// none; nothing raises.
std::vector<AnsiString> SystemPortNames(const TPortRoots& roots);
