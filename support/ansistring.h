#pragma once
// A text of the tool: bytes in the ANSI code page (GBK), of any value, zero bytes included.
// Lengths and positions count bytes; positions start at 1 where a routine says so.
#include <string>

using AnsiString = std::string;
