#pragma once
// The serial layer's message table and the composition of EComPort messages.
//
// How it works: the 23 stored English texts are the keys. InitPortErrorMessages() registers the
// text domain "cport" with the translation layer and fills the table once at start-up, each entry
// passed through TranslatePortText(), the translation layer's lookup (the text unchanged while
// that layer is not running); PortErrorSuffix() passes the suffix " (win error code: %d)" through
// the same lookup anew for every message. Before InitPortErrorMessages() and after
// FinalizePortErrorMessages() the stored texts are used.
#include <string>

#include "support/ansistring.h"

inline constexpr int kPortErrorCount = 23;

// Fills the table (code 1 to 23, in order). Call once at start-up, before any thread uses it.
void InitPortErrorMessages();
// Releases the table; later messages use the stored texts. Call once when the program ends.
void FinalizePortErrorMessages();

// The stored English text of a code, or the empty text for a code outside 1..23.
std::u16string StoredPortErrorText(int portErrorCode);
// The table text of a code (translated at start-up), or the empty text outside 1..23.
std::u16string PortErrorText(int portErrorCode);
// The suffix " (win error code: %d)", through the translation lookup at each call.
std::u16string PortErrorSuffix();
// The translation lookup of one serial-layer text.
std::u16string TranslatePortText(const std::u16string& text);

// The message of an EComPort without a system error: the table text in the ANSI code page.
AnsiString ComposePortErrorMessage(int portErrorCode);
// The message with a system error: table text + suffix, converted to the ANSI code page, then
// formatted with the number (the first "%d" in signed decimal, "%%" as "%"; any other "%" stays).
AnsiString ComposePortErrorMessage(int portErrorCode, int systemErrorCode);
