#pragma once
// Path rules and the folder listing. On Linux "/" is the only path delimiter.
#include <cstdint>
#include <string>

#include "support/ansistring.h"

constexpr char PathDelim = '/';

// Largest position (from 1) of a delimiter byte that is not a second byte; 0 when none.
int LastDelimiterAt(const AnsiString& delimiters, const AnsiString& text);

// Path up to and including the last delimiter; empty when there is none.
AnsiString FolderPart(const AnsiString& path);

// The extension with its dot, or empty.
AnsiString ExtensionPart(const AnsiString& path);

// True exactly when path names an existing folder.
bool FolderExists(const AnsiString& path);

// Attribute bits of a listing entry.
enum : int { faReadOnly = 1, faHidden = 2, faSysFile = 4, faVolumeId = 8, faDirectory = 16,
             faArchive = 32, faAnyFile = 63 };

struct TSearchRec {
  AnsiString Name;        // at most 259 bytes
  std::int64_t Size = 0;
  int Attr = 0;
  std::int64_t Time = 0;  // last write, seconds since the epoch, local time
  int ExcludeAttr = 0;
  void* Handle = nullptr; // the open listing, or nullptr
};

// pattern is a folder followed by a file pattern with "*" and "?" (for example "/opt/led/*.ini").
// Returns 0 and leaves the listing open on its first entry, or the platform's error code with
// nothing open.
int ListFirst(const AnsiString& pattern, int attrMask, TSearchRec& rec);
// 0 and the next entry, or a non-zero code at the end (the listing stays open for ListClose).
int ListNext(TSearchRec& rec);
// Closes an open listing; harmless on a closed one.
void ListClose(TSearchRec& rec);
