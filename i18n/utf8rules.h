#pragma once
// The translation layer's own UTF-8 rules and line-end rule.
//
// Encoding takes each UTF-16 unit by itself: below 0x80 one byte, below 0x800 two bytes, else
// three bytes, a surrogate half included (so text outside the Basic Multilingual Plane passes
// through a lookup unchanged). Decoding is lenient about overlong forms: a lead byte from 0xE0 up
// starts a three-byte sequence (bits above the low four ignored), any other lead from 0x80 up a
// two-byte one, and every following byte must lie in 0x80..0xBF. A well-formed four-byte sequence
// (lead 0xF0..0xF4, a code point from U+10000 to U+10FFFF) decodes to its surrogate pair.
#include <string>
#include <string_view>

// The lookup key of a text: text encoded as above with every CR (13) left out.
std::string EncodeLookupKey(std::u16string_view text);

// Encodes text as above, CRs included.
std::string EncodeUtf8Units(std::u16string_view text);

// Decodes bytes as above into out, inserting a CR before every LF that does not follow a CR.
// Returns false (out empty) when a following byte lies outside 0x80..0xBF or a sequence is cut off
// by the end of the bytes.
bool DecodeTranslation(std::string_view bytes, std::u16string& out);
