#pragma once
// Path rules and the folder listing. On Linux "/" is the only path delimiter ("\" and ":" are
// ordinary bytes of a name); on Windows the backend turns the system's "\" into "/", so the
// rules here are the same on both.
#include <cstdint>
#include <string>

#include "support/ansistring.h"

constexpr char PathDelim = '/';

// Largest position (from 1) of a delimiter byte that is not a second byte; 0 when none. A zero byte
// in text never matches. The second-byte rule (IsSecondByte: the odd run of lead-byte values before
// it) refuses only bytes that can be the second byte of a GBK character (0x40-0x7E, 0x80-0xFE):
// "\" (0x5C) after a lead byte is refused, "/" (0x2F) and "." (0x2E) never are. For well-formed
// GBK text this is the plain odd-run rule unchanged (no GBK character ends in a byte below 0x40);
// it keeps "/" and "." working after a UTF-8 name such as "中" (E4 B8 AD, an odd run of lead-byte
// values), which a Linux file system hands out.
int LastDelimiterAt(const AnsiString& delimiters, const AnsiString& text);

// Path up to and including the last "/"; empty when there is none.
AnsiString FolderPart(const AnsiString& path);

// The extension with its dot ("b.tar.gz" -> ".gz", "b." -> "."), or empty when the last "." or "/"
// is a "/" or there is neither.
AnsiString ExtensionPart(const AnsiString& path);

// True exactly when stat() of path (up to its first zero byte, as the platform's calls see it)
// succeeds and reports a folder; a symbolic link to a folder counts. Empty path: false.
bool FolderExists(const AnsiString& path);

// True when path (up to its first zero byte) names an entry of the file system of any kind: a
// file, a folder, a device, or a symbolic link even when it leads nowhere, so that a caller can
// tell "not there" from "there but not usable". Empty path: false.
bool EntryExists(const AnsiString& path);

// True exactly when both paths name one existing file, whatever the path that leads to it (a link,
// another spelling): the same device and inode on Linux, the same volume and file index on
// Windows. A path that cannot be looked at gives false.
bool SameFile(const AnsiString& a, const AnsiString& b);

// Attribute bits of a listing entry. On Linux: faDirectory for a folder (a link to one included),
// faHidden for a name starting with "." ("." and ".." included), faSysFile for anything neither a
// regular file nor a folder (device, fifo, socket, dangling link), faReadOnly when the owner may
// not write, faArchive for a regular file. faVolumeId never occurs.
enum : int {
  faReadOnly = 1,
  faHidden = 2,
  faSysFile = 4,
  faVolumeId = 8,
  faDirectory = 16,
  faArchive = 32,
  faAnyFile = 63
};

struct TSearchRec {
  AnsiString Name;  // at most 259 bytes
  std::int64_t Size = 0;
  int Attr = 0;
  std::int64_t Time = 0;  // last write as local date and time: epoch seconds + the UTC offset
  int ExcludeAttr = 0;
  void* Handle = nullptr;  // the open listing, or nullptr
};

// pattern is a folder followed by a file pattern with "*" and "?" (for example "/opt/led/*.ini");
// without a "/" the current folder is listed. The file pattern (after the last "/") matches names
// byte for byte, letter case counting as Linux names do; "*" is any run of bytes, "?" one byte.
// Entries carrying an attribute of hidden, system, volume or directory that is not in attrMask are
// passed over (63 passes over nothing: ".", ".." and hidden entries are listed).
// Returns 0 and leaves the listing open on its first entry, or an errno code with nothing open:
// opendir's errno (ENOENT for a missing folder, ENOTDIR for a file, EACCES, ...), or ENOENT when no
// entry matches (also for an empty file pattern, "folder/"). A listing still open in rec is
// closed first.
// Order: entries come in the order readdir() returns them (the file system's order); nothing is
// sorted.
int ListFirst(const AnsiString& pattern, int attrMask, TSearchRec& rec);
// 0 and the next entry; at the end ENOENT (errno's "no such entry", the value of Windows'
// ERROR_FILE_NOT_FOUND) or the errno of a failed readdir(); EBADF when rec holds no open listing.
// The listing stays open for ListClose in every case.
int ListNext(TSearchRec& rec);
// Closes an open listing; harmless on a closed one (a second call does nothing).
void ListClose(TSearchRec& rec);
