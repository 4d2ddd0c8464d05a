#pragma once
// The look of the sign a display model file describes: its Rows and Width, and whether it is a
// seven-segment display ([BasicParameters] Display=SevenSegment or Display=DotMatrix; without
// that key, a Name or About that speaks of a seven-segment display, as seg7.ini's does), and how
// it reads its line: [BasicParameters] Protocol=Framed or Protocol=Esc (without it: by each frame's
// first byte), and Address (1-255 becomes the sign's address; 0, every sign's, and none leave
// the default).
#include <string>

#include "tools/ledsim/signprotocol.h"

namespace ledsim {

// path: a model file, or the bare name of one beside the program. False (look unchanged, error
// says why) when there is no such file, its Display or Protocol value is not one of the two, or
// its Address is no number 0-255 (decimal, or hexadecimal after 0x).
bool ReadModelLook(const std::string& path, TSignLook& look, std::string& error);

}  // namespace ledsim
