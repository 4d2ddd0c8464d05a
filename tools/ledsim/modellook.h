#pragma once
// The look of the sign a display model file describes: its Rows and Width, and whether it is a
// seven-segment display ([BasicParameters] Display=SevenSegment or Display=DotMatrix; without
// that key, a Name or About that speaks of a seven-segment display, as seg7.ini's does).
#include <string>

#include "tools/ledsim/signprotocol.h"

namespace ledsim {

// path: a model file, or the bare name of one beside the program. False (look unchanged, error
// says why) when there is no such file or its Display value is not one of the two.
bool ReadModelLook(const std::string& path, TSignLook& look, std::string& error);

}  // namespace ledsim
