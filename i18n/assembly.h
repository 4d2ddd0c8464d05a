#pragma once
// TAssemblyAnalyzer: the index of catalogues embedded in the program file.
//
// How it works: the program carries the 36-character marker text followed by 8 bytes, a 64-bit
// little-endian file offset P of the index (zero as built: no index; a packaging tool may write P
// into the program file). ReadIndex follows the chain of records from P: next (8 bytes), Size (8),
// Offset (8), then the name up to next, trimmed of bytes below 33; a record whose next is 0 ends
// the index. Any failure (the file cannot be read, a record beyond the end or at 2^31 or later, a
// next that does not lie beyond the record's fixed fields, a name already present) ends the
// reading silently; the entries read before stay. Names are paths relative to the program's folder
// and match without regard to letter case.
#include <cstdint>
#include <map>

#include "support/ansistring.h"

// The marker text (36 characters) as it stands in the program image. The image holds it once:
// the reader takes it from there, so that a search of the program file finds only the real one.
inline constexpr std::size_t kIndexMarkerLength = 36;
AnsiString IndexMarkerText();

// The 8 bytes after the marker in this program's image, as a little-endian number (0 as built).
std::uint64_t EmbeddedIndexPosition();

// Searches the file at path for the marker and returns the 8 bytes that follow it as a
// little-endian number; 0 when the file cannot be read, holds no marker or ends within the 8 bytes.
std::uint64_t FindIndexPosition(const AnsiString& path);

struct TAssemblyFileInfo {
  std::int64_t Size = 0;
  std::int64_t Offset = 0;
};

struct TResolvedFile {
  AnsiString Path;        // the file to open
  std::int64_t Size = 0;  // the embedded catalogue's size (carried along only)
  std::int64_t Offset = 0;
};

class TAssemblyAnalyzer {
 public:
  // Reads the index of the running program: P is the value after the marker in this image.
  void ReadIndex(const AnsiString& programPath);
  // Reads the index at indexPosition of the file programPath (a program file other than the
  // running one, such as a test fixture). Nothing happens for position 0.
  void ReadIndexAt(const AnsiString& programPath, std::uint64_t indexPosition);

  // Whether path, with the program folder removed from its start (letter case counting), names an
  // embedded catalogue (letter case not counting).
  bool HasFile(const AnsiString& path) const;
  // (program file, size, offset) when path begins with the program folder and the rest names an
  // embedded catalogue; (path, 0, 0) otherwise.
  TResolvedFile ResolveFile(const AnsiString& path) const;

  const AnsiString& ProgramFolder() const { return programFolder_; }
  std::size_t EntryCount() const { return entries_.size(); }

 private:
  const TAssemblyFileInfo* Find(const AnsiString& path, bool folderRequired) const;

  AnsiString programPath_;
  AnsiString programFolder_;
  std::map<AnsiString, TAssemblyFileInfo> entries_;  // by folded name
};
