#pragma once
// Resource strings: the runtime's message texts, loaded by reference at the moment they are used.
//
// How it works: every message text of the runtime (conversion error, list index error, silent
// abort, ...) is a ResourceString with a number and its stored English text. Code never uses the
// stored text directly; it calls LoadResString(), which goes through one replaceable loader. The
// default loader returns the stored text. The translation layer installs its own loader at start-up
// (every load then passes through the catalogues) and puts the previous one back at shutdown.
#include <cstdint>

#include "support/ansistring.h"

struct ResourceString {
  std::uint32_t Identifier;  // entry number in the program's string table
  const char* Stored;        // the stored text, NUL-terminated, in the ANSI code page
};

// The loader receives the reference (never dereferenced when null) and returns the text in the
// ANSI code page.
using ResourceLoader = AnsiString (*)(const ResourceString* ref);

// Loads a resource string through the current loader.
AnsiString LoadResString(const ResourceString* ref);

// Loads ref and puts argument in the place of each of its argument marks: "%s", "%d" and their
// indexed forms "%0:s" / "%0:d" (a translation may use either). "%%" gives "%"; any other "%"
// sequence is kept as it stands, so a translation can never make the formatting fail. The argument
// is inserted byte for byte, zero bytes included.
AnsiString FormatResString(const ResourceString* ref, const AnsiString& argument);
// The same with a number, inserted in decimal.
AnsiString FormatResStringInt(const ResourceString* ref, long long argument);

// Installs a loader and returns the previous one. Passing nullptr restores the default loader.
// Not synchronised with concurrent loads: install at start-up and shutdown, while one thread runs.
ResourceLoader SetResourceLoader(ResourceLoader loader);

// The default loader: the stored text, or the empty text for a null reference.
AnsiString DefaultResourceLoader(const ResourceString* ref);

// The runtime's message texts.
extern const ResourceString SInvalidInteger;    // "'%s' is not a valid integer value"
extern const ResourceString SOverflow;          // "Floating point overflow"
extern const ResourceString SListIndexError;    // "List index out of bounds (%d)"
extern const ResourceString SOperationAborted;  // "Operation aborted"
extern const ResourceString SOSError;           // "System Error.  Code: %d.\r\n%s"
extern const ResourceString SUnkOSError;        // "A call to an OS function failed"

// Every entry above, for a translation layer or a test that walks the table.
const ResourceString* const* AllResourceStrings(std::size_t* count);
