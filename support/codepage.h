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
// ("COM1" < "COM10" < "COM2"). Double-byte characters compare by their bytes. The collation:
// bytes compared unsigned after folding "A"-"Z" to "a"-"z" outside double-byte characters (so the
// punctuation between "Z" and "a" sorts before letters); a prefix sorts before the longer text.
int CompareTextLocale(const AnsiString& a, const AnsiString& b);

// The codec, on glibc's iconv (one descriptor per thread: thread-safe). Never fails:
// - toward Unicode, one U+FFFD for each piece glibc's GBK table does not map: a lead byte and the
//   byte after it when that byte is 0x40-0x7E or 0x80-0xFF, else the lead byte alone (the byte
//   after it is read afresh); a lead byte at the end; a lone 0xFF. 0x80 is the euro sign (as in
//   CP936).
// - toward GBK, one "?" for each character GBK lacks, each unpaired surrogate, and each maximal
//   ill-formed subpart of UTF-8 (Unicode's "substitution of maximal subparts").
// Zero bytes travel as U+0000 and back.
std::u16string GbkToUtf16(const AnsiString& text);
AnsiString Utf16ToGbk(const std::u16string& text);
std::string GbkToUtf8(const AnsiString& text);
AnsiString Utf8ToGbk(const std::string& text);

// Where those conversions would first substitute: the index of the first UTF-16 unit / UTF-8 byte
// that starts a character GBK lacks or an ill-formed piece, or of the first GBK byte that starts a
// piece the GBK table does not map; npos when the whole text converts.
std::size_t FirstUnconvertibleUtf16(const std::u16string& text);
std::size_t FirstUnconvertibleUtf8(const std::string& text);
std::size_t FirstInvalidGbk(const AnsiString& text);
// The length of the well-formed UTF-8 character at offset (1 to 4), or 0 when the bytes there are
// not one (an ill-formed piece, or offset past the end).
std::size_t Utf8SequenceLength(const std::string& text, std::size_t offset);
