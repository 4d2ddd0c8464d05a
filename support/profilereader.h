#pragma once
// The profile (".ini") file reader behind TIniFile.
//
// How it works: a file is read whole and parsed into an immutable index: its sections in file
// order, each with its keys in file order and a case-blind lookup table; names and values are
// views into the file's bytes. Indexes are cached by path. Every read does one stat() of the path
// and uses the cached index only when
//   - the file's identity is unchanged: device, inode, size, modification time and status-change
//     time, both with nanoseconds; and
//   - the index was built from a file whose last change lay more than ProfileSettleSeconds before
//     the read began. A file changed more recently is re-read on every read until it settles, so
//     an edit that keeps the size and lands within the same timestamp tick as an earlier read
//     (timestamps come from a coarse clock; some file systems keep whole or even two seconds)
//     is never hidden behind an unchanged identity.
// Otherwise the file is read and parsed afresh. The cache is guarded by one mutex; an index, once
// built, is shared read-only, so readers on several threads look values up without the lock.
//
// File format, as read here:
//   - Lines end in LF or CR LF (a lone CR is an ordinary byte). A UTF-8 byte-order mark at the
//     very start is skipped.
//   - Blanks (space and tab) around a line, a section name, a key name and a value are removed.
//   - A line whose first byte is ";" or "#" is a comment. Comments are whole lines only: a ";"
//     inside a value is part of the value.
//   - A line whose first byte is "[" opens a section; its name runs to the first "]" (or to the
//     end of the line when there is none); anything after the "]" is ignored. "[]" names the
//     section with the empty name.
//   - Any other line with an "=" is a key line: the name is before the first "=", the value after
//     it. A line without "=", a key line before the first section and a key line with an empty
//     name are skipped.
//   - Section and key names compare without ASCII letter case; a double-byte (GBK) character is
//     kept whole, so its second byte is never case-folded.
//   - The first occurrence of a section wins: a later section of the same name is ignored whole.
//     Within a section the first occurrence of a key wins; the key list names each key once, in
//     file order, spelt as at its first occurrence.
//   - A key present with an empty value has the empty text as value. Quotes around a value are
//     kept. Bytes pass through unchanged: no code-page conversion.
//   - A section or key name that holds a zero byte is dropped: the key list separates names by
//     zero bytes, so such a name could not be listed whole. Zero bytes in values pass through.
//   - At most ProfileMaxFileBytes of a file are read; the rest is ignored.
//
// Failures: none. A missing, unreadable or non-regular file (a folder, a FIFO, a device) and a
// path holding a zero byte read as a file with no sections: values give the fallback, key lists
// are empty. Reads never block on a FIFO.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/ansistring.h"

// How long after its last change a file must be before an index of it may be kept.
inline constexpr int ProfileSettleSeconds = 3;
// The largest part of a file that is read (16 MiB; a model file has a few KB). It bounds the
// memory of one parse: a file made of the shortest distinct keys costs about 30 times its size.
inline constexpr std::size_t ProfileMaxFileBytes = std::size_t{16} << 20;

// Stores the value of key in section of the file at path, or fallback when the file, the section
// or the key is missing, into buffer, cut to size - 1 bytes and followed by a zero byte. Returns
// the number of bytes stored without the zero byte (0 when size is 0: nothing is stored then).
std::size_t ProfileReadValue(const AnsiString& path, std::string_view section, std::string_view key,
                             std::string_view fallback, char* buffer, std::size_t size);

// Stores the key names of section into buffer, in file order, each followed by a zero byte, and
// one more zero byte after the last. Only whole names are stored: the first name that does not fit
// (with its zero byte and the final one) ends the list. Returns the number of bytes stored without
// the final zero byte: 0 for a missing file or section or a section without keys (the buffer then
// starts with two zero bytes, as far as size allows).
std::size_t ProfileReadKeyNames(const AnsiString& path, std::string_view section, char* buffer,
                                std::size_t size);

// Drops every cached index: the next read of each file parses it afresh.
void ProfileCacheClear();
