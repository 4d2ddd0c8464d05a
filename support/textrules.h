#pragma once
// Text and number conversion rules. Every routine takes any bytes (zero bytes, 0x80-0xFF,
// megabytes) and never reads outside its input. Unless a routine says otherwise a double-byte
// character is simply two bytes. Positions count bytes from 1.
#include <cstdint>

#include "support/ansistring.h"

// Integer scan: 32-bit signed, optional blanks (0x20 only) and one sign, decimal or hexadecimal
// ("$", "x", "X", "0x", "0X"). Stops at a zero byte as at the end. Returns false on failure and
// leaves value unchanged.
bool ScanInt(const AnsiString& text, std::int32_t& value);

// The integer scan; raises EConvertError "'%s' is not a valid integer value" on failure.
std::int32_t TextToInt(const AnsiString& text);

// The integer scan, or fallback when it fails. Never raises.
std::int32_t TextToIntOr(const AnsiString& text, std::int32_t fallback);

// Decimal digits, "-" before a negative value.
AnsiString IntToText(std::int32_t value);

// Floating scan in the 80-bit extended format (x86-64 long double). Returns false for bad syntax
// (value unchanged). Stops at a zero byte. The value is N x 10^p, N the whole number of all the
// integer and fraction digits, p = exponent - number of fraction digits, rounded to nearest:
// - N beyond the extended range (about 1.19e4932) raises EOverflow "Floating point overflow",
//   whatever p is ("1" + 5000 zeros + "e-5000" raises);
// - otherwise p >= 5120 gives infinity ("1e6000", also "0e6000"), p <= -5120 gives 0;
// - otherwise N = 0 gives 0 ("0e5000"), and N x 10^p beyond the range raises ("1e5000").
// The sign is applied last: "-1e6000" is minus infinity, "-0" is minus zero. Raises nothing else.
bool ScanFloat(const AnsiString& text, long double& value);

// The one-byte text of the low 8 bits of value: 65 -> "A", 300 -> ",", -1 -> "\xFF".
AnsiString ByteOfNumber(std::int32_t value);

// Same length and same bytes.
bool TextsEqual(const AnsiString& a, const AnsiString& b);

// Position of the leftmost occurrence of pattern in text, byte for byte; 0 when absent or either is
// empty.
int FindPos(const AnsiString& pattern, const AnsiString& text);

// At most count bytes from index on (index below 1 counts as 1).
AnsiString SubText(const AnsiString& text, std::int64_t index, std::int64_t count);

// Removes at most count bytes from index on, in place; nothing for index below 1.
void CutText(AnsiString& text, std::int64_t index, std::int64_t count);

// Removes bytes 0x00-0x20 from both ends.
AnsiString TrimBlanks(const AnsiString& text);

// "a"-"z" to "A"-"Z", byte by byte (second bytes of double-byte characters included).
AnsiString UpperAscii(const AnsiString& text);

enum ReplaceFlag : unsigned { rfReplaceAll = 1u, rfIgnoreCase = 2u };

// Replaces occurrences of oldPattern by newPattern, with the double-byte search (a match never
// starts on the second byte of a double-byte character) and, with rfIgnoreCase, code-page
// upper-casing of the search copies.
AnsiString ReplaceText(const AnsiString& text, const AnsiString& oldPattern,
                       const AnsiString& newPattern, unsigned flags);

// pattern is "%" + decimal width + "s": text preceded by blanks up to width bytes, never cut.
// Also accepted, as Format does: literal bytes around the conversion, "%%" for "%", "%-Ns" (pad
// on the right) and "%N.Ms" (at most M bytes of text). A "%" sequence of any other form, or a
// width or precision beyond 2147483647, is copied as it stands. Never raises.
AnsiString FormatWidth(const AnsiString& pattern, const AnsiString& text);

// Raises EAbort "Operation aborted".
// Every message above is read through LoadResString (support/resstrings.h) at the moment it is
// raised, so an installed resource loader (the translation layer) changes it.
[[noreturn]] void SilentAbort();
