#pragma once
// ledsend's texts from the command line (row texts, the command string, a custom key) on their
// way to the display's code page, GBK.
//
// How it works: an argument arrives in the terminal's encoding (UTF-8, or GBK on a GBK terminal).
// A character GBK lacks, or a byte that is not valid in that encoding, would reach the display as
// "?" and is therefore refused before anything is opened: RefusedInArgument names the character
// (with its code) or the byte and its offset. A row text longer than the model's width is sent
// cut the way the window's row box cuts typing (whole characters), with a warning.
#include <string>

#include "support/ansistring.h"

namespace ledsend {

// Empty when text converts whole from the terminal's encoding (gbkTerminal: GBK, else UTF-8);
// otherwise why not, e.g. "character 'ñ' (U+00F1) at byte offset 2 has no GBK code" or
// "byte 0x80 at offset 0 is not valid UTF-8".
std::string RefusedInArgument(const std::string& text, bool gbkTerminal);

// text for a list that shows one entry a line: each control byte (below 0x20, and 0x7F) as
// "\n", "\t", "\r" or "\xNN"; every other byte as it is (a backslash too: it may be the second
// byte of a GBK character, and no control byte ever is).
std::string OneLine(const std::string& text);

// The warning for row (1..4) when its text (GBK) is longer than width bytes, else empty; what
// is sent is displaymodel::FitToWidth(text, width).
std::string RowTooLongWarning(int row, const AnsiString& text, int width);

}  // namespace ledsend
