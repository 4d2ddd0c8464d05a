#pragma once
// The line settings a sender has put on the pseudo-terminal, read from the master's side.
// On Linux the master reads back the speed the sender set; data bits and parity always read back
// as 8 and none on a pseudo-terminal, so only the speed tells a sender's settings apart.
#include "tools/ledsim/lineformat.h"

namespace ledsim {

// False (line unchanged) when the settings cannot be read.
bool ReadSenderLine(int masterFd, TLineSettings& line);

}  // namespace ledsim
