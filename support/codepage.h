#pragma once
// The ANSI code page (GBK) and the conversions at the window and translation boundaries.
// Conversions never fail: a byte sequence that is not GBK, or a character GBK lacks, becomes "?"
// (U+FFFD on the way to Unicode).
#include <cstddef>
#include <string>

#include "support/ansistring.h"

// GBK lead bytes: 0x81 to 0xFE.
bool IsLeadByte(unsigned char byte);

// True when the byte at index (0-based) of text is the second byte of a double-byte character:
// the run of lead-byte values right before it is odd. False for an index outside the text.
bool IsSecondByte(const AnsiString& text, std::size_t index);

// Upper-casing by the code page: ASCII letters, double-byte characters kept whole and unchanged.
AnsiString UpperCodePage(const AnsiString& text);

// Case-insensitive comparison for sorting: <0, 0, >0. Digit runs compare character by character
// ("COM1" < "COM10" < "COM2"). Double-byte characters compare by their bytes.
int CompareTextLocale(const AnsiString& a, const AnsiString& b);

std::u16string GbkToUtf16(const AnsiString& text);
AnsiString Utf16ToGbk(const std::u16string& text);
std::string GbkToUtf8(const AnsiString& text);
AnsiString Utf8ToGbk(const std::string& text);
