#pragma once
// The brace fields of the command language: "{NAME}" or "{NAME:ARG:ARG...}" where a field begins,
// for the values a display's protocol computes from the rest of a write (checksums, CRCs,
// lengths), the display's address and its clock. This file reads one field's text; the values
// are placed by app/writefields.h (marks, lengths, checksums) and app/clockfield.h (clock).
//
// How it works: ReadBraceField gets the text from a "{" up to the next comma. When the text has no
// "}" the "{" is no field. Otherwise the name is what stands before the first ":" (or the "}"),
// compared without letter case with the list below; the arguments follow, separated by ":" (for
// TIME everything after "TIME:" or "TIME:BCD:" is the format, colons included). A text between
// the braces that is no field name but only letters, without "SLEEP" in it, is a typing mistake
// ("{ADRR}") and an error naming it; anything else ("{13", "{H1}", "{x13}", "{SLEEP(5)}") is no
// field, and the "{" keeps its old meaning: it is dropped.
//
// Fields:
//   {BEGIN} {BEGIN:name} {END} {END:name}        span marks (no bytes)
//   {SUM8} {SUM16} {XOR8} {LRC8}                 checksums        options: name, BE|LE, HEX
//   {CRC16/MODBUS} {CRC16/CCITT-FALSE} {CRC16/XMODEM} {CRC16/ARC} {CRC32}
//   {CRC:width:poly:init:refin:refout:xorout}    any CRC of width 8, 16 or 32, then the options
//   {LEN8} {LEN16}                               lengths          options: name, BE|LE, HEX, DEC, N
//   {ADDR} {ADDR:HEX2} {ADDR:DEC2} {ADDR:DEC3}   the display's address
//   {TIME:format} {TIME:BCD:format}              the local date and time
// Options stand in any order; a span name begins with a letter and holds letters, digits, "_" and
// "-" (not BE, LE, HEX or DEC); names compare without letter case. Numbers of the CRC model are
// decimal or hexadecimal with "0x".
//
// Errors: a field that cannot be read comes back as TBraceRead::Error with the reason (in the
// operator's language, GBK). Nothing here raises except std::bad_alloc.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/checksums.h"
#include "support/ansistring.h"

enum class TFieldKind { Begin, End, Checksum, Length, Address, Time };
enum class TChecksumKind { Sum8, Sum16, Xor8, Lrc8, Crc };
enum class TDigits { Binary, Hex, Dec };
enum class TAddressForm { Byte, Hex2, Dec2, Dec3 };

struct TBraceField {
  TFieldKind Kind = TFieldKind::Begin;
  AnsiString Span;  // upper case; empty for the unnamed span
  // Checksums and lengths: the value's size in bytes and how it is written.
  int ValueBytes = 1;
  bool LittleEndian = false;
  TDigits Digits = TDigits::Binary;
  int DecimalDigits = 0;  // DEC:N
  TChecksumKind Checksum = TChecksumKind::Sum8;
  TCrcModel Crc;
  bool NamedCrc = false;
  TNamedCrc Named = TNamedCrc::Modbus;
  TAddressForm Address = TAddressForm::Byte;
  bool Bcd = false;   // TIME:BCD
  AnsiString Format;  // TIME's format
};

enum class TBraceRead { NoField, Field, Error };

struct TBraceResult {
  TBraceRead Read = TBraceRead::NoField;
  TBraceField Field;
  AnsiString Text;    // the field as written, "{" to "}" (shortened when long), for reasons
  AnsiString Reason;  // TBraceRead::Error: what is wrong
};

// The most bytes between the braces of a field.
inline constexpr std::size_t kMaxFieldBytes = 255;

// text: from the "{" up to the next comma (or the end); closeAt: the index of the first "}" in
// text (the caller finds it; npos when there is none).
TBraceResult ReadBraceField(std::string_view text, std::size_t closeAt);

// The number of bytes a checksum or length field writes.
int FieldSize(const TBraceField& field);

// value written as the field says: ValueBytes bytes most significant first (LE: least first), as
// upper-case hex digits of those bytes (HEX), or as DecimalDigits decimal digits (DEC). The value
// must fit; FitsField tells.
AnsiString EncodeValue(const TBraceField& field, std::uint32_t value);
bool FitsField(const TBraceField& field, std::uint64_t value);

// The field's text for a reason: at most 40 bytes, cut before a double-byte character that would
// be split, then "...".
AnsiString ShownField(std::string_view text);

// "span X" or "the unnamed span", for reasons.
AnsiString SpanNameText(const AnsiString& span);
