#pragma once
// Domain names and embedded catalogue names match without regard to letter case: ASCII letters
// fold to upper case, a double-byte (GBK) character is compared whole, its second byte unfolded.
#include <string_view>

#include "support/ansistring.h"

// The folded form of name: equal folded forms mean equal names.
AnsiString FoldName(std::string_view name);

// FoldName(a) == FoldName(b), without building either.
bool SameName(std::string_view a, std::string_view b);
