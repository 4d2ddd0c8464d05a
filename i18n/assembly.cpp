/*
 * Finds and reads an index of catalogues stored inside a program file, then tells whether a path
 * names one of them and where its bytes lie. The image carries a marker followed by an 8-byte
 * position. ReadIndex takes that position from the running image, and ReadIndexAt follows a chain
 * of records from it into a map keyed by folded name. Find strips the program folder from a path
 * before the lookup, and both HasFile and ResolveFile go through it. Nothing is found until an
 * index has been read.
 */
#include "i18n/assembly.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "i18n/names.h"

namespace {
// The marker and the index position as one constant of the image. `used`/`retain` and the volatile
// reads keep the linker and the optimiser from dropping it or folding its zero bytes: a packaging
// tool finds the marker in the program file and writes the position after it.
struct TIndexMarker {
  char Text[kIndexMarkerLength];
  unsigned char Position[8];
};
[[gnu::used, gnu::retain]] const volatile TIndexMarker kIndexMarker = {
    {'6', '6', '3', '7', 'D', 'B', '2', 'E', '-', '6', '2', 'E', '1', '-', '4', 'A', '6', '0',
     '-', 'A', 'C', '1', '9', '-', 'C', '2', '3', '8', '6', '7', '0', '4', '6', 'A', '8', '9'},
    {0, 0, 0, 0, 0, 0, 0, 0}};

// Builds the value from the highest byte down, so bytes[0] is the least significant: the bytes 01
// 00 00 00 00 00 00 00 give 1.
std::uint64_t LittleEndian64(const unsigned char* bytes) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// Casts to unsigned so that bytes 128 and above are kept; an all-blank text gives "". Example:
// "ab\n\0" gives "ab".
AnsiString TrimBelow33(const AnsiString& text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) < 33) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) < 33) --last;
  return text.substr(first, last - first);
}

// Keeps the trailing slash, so "/opt/app/prog" gives "/opt/app/". A path without a slash gives "",
// which is a prefix of every path in Find.
AnsiString FolderOf(const AnsiString& path) {
  const auto slash = path.rfind('/');
  return slash == AnsiString::npos ? AnsiString() : path.substr(0, slash + 1);
}
}  // namespace

// Copies element by element because a volatile array cannot be handed to the string's pointer or
// range constructors.
AnsiString IndexMarkerText() {
  AnsiString text(kIndexMarkerLength, '\0');
  for (std::size_t i = 0; i < kIndexMarkerLength; ++i) text[i] = kIndexMarker.Text[i];
  return text;
}

// As built this gives 0, which ReadIndexAt takes as "no index".
std::uint64_t EmbeddedIndexPosition() {
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = kIndexMarker.Position[i];
  return LittleEndian64(bytes);
}

// Loads the whole file into memory; only the first occurrence of the marker counts.
std::uint64_t FindIndexPosition(const AnsiString& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  const std::string_view all(bytes.data(), bytes.size());
  const auto at = all.find(IndexMarkerText());
  // A found marker ends within the file, so the subtraction cannot wrap. Example: a 100-byte file
  // with the marker at 60 leaves 4 bytes, fewer than 8, and gives 0.
  if (at == std::string_view::npos || all.size() - at - kIndexMarkerLength < 8) return 0;
  return LittleEndian64(
      reinterpret_cast<const unsigned char*>(all.data() + at + kIndexMarkerLength));
}

void TAssemblyAnalyzer::ReadIndex(const AnsiString& programPath) {
  ReadIndexAt(programPath, EmbeddedIndexPosition());
}

void TAssemblyAnalyzer::ReadIndexAt(const AnsiString& programPath, std::uint64_t indexPosition) {
  if (indexPosition == 0) return;
  // The path and folder are recorded before the file is opened, so they stay set even when no
  // record can be read.
  programPath_ = programPath;
  programFolder_ = FolderOf(programPath);
  std::ifstream in(programPath, std::ios::binary);
  if (!in) return;
  in.seekg(0, std::ios::end);
  const auto end = static_cast<std::int64_t>(in.tellg());
  // tellg gives -1 when the position cannot be read.
  if (end < 0) return;
  const auto fileSize = static_cast<std::uint64_t>(end);

  constexpr std::uint64_t kFixed = 24;          // next, Size, Offset
  constexpr std::uint64_t kLimit = 1ull << 31;  // positions are signed 32-bit
  std::uint64_t position = indexPosition;
  for (;;) {
    if (position >= kLimit || position > fileSize || fileSize - position < 8) return;
    unsigned char fixed[kFixed];
    in.seekg(static_cast<std::streamoff>(position));
    if (!in.read(reinterpret_cast<char*>(fixed), 8)) return;
    const std::uint64_t next = LittleEndian64(fixed);
    if (next == 0) return;
    // Requiring next beyond the fixed fields keeps every name at least one byte long and makes
    // positions strictly increase, so the chain cannot loop. The check against fileSize keeps the
    // following reads within the file. Example: a record at 100 with next 130 holds a 6-byte name.
    if (next <= position + kFixed || next > fileSize) return;
    if (!in.read(reinterpret_cast<char*>(fixed + 8), 16)) return;
    AnsiString name(next - position - kFixed, '\0');
    if (!in.read(name.data(), static_cast<std::streamsize>(name.size()))) return;
    name = TrimBelow33(name);
    TAssemblyFileInfo info;
    // Size and Offset are taken as they stand; neither is checked against the file size here.
    info.Size = static_cast<std::int64_t>(LittleEndian64(fixed + 8));
    info.Offset = static_cast<std::int64_t>(LittleEndian64(fixed + 16));
    // A duplicate folded name leaves the first entry unchanged.
    if (!entries_.emplace(FoldName(name), info).second) return;  // a name already present
    position = next;
  }
}

const TAssemblyFileInfo* TAssemblyAnalyzer::Find(const AnsiString& path,
                                                 bool folderRequired) const {
  // Before any index is read, programFolder_ is empty and would match every path, so this returns
  // first.
  if (entries_.empty()) return nullptr;
  std::string_view rest(path);
  // The folder prefix must match byte for byte, while the rest matches after folding. Example:
  // folder "/opt/app/" and path "/opt/app/de/LC_MESSAGES/x.mo" look up "de/LC_MESSAGES/x.mo".
  if (rest.substr(0, programFolder_.size()) == programFolder_) {
    rest.remove_prefix(programFolder_.size());
  } else if (folderRequired) {
    return nullptr;
  }
  const auto found = entries_.find(FoldName(rest));
  return found == entries_.end() ? nullptr : &found->second;
}

bool TAssemblyAnalyzer::HasFile(const AnsiString& path) const {
  return Find(path, false) != nullptr;
}

TResolvedFile TAssemblyAnalyzer::ResolveFile(const AnsiString& path) const {
  const TAssemblyFileInfo* info = Find(path, true);
  // The caller opens path itself and reads from offset 0.
  if (info == nullptr) return TResolvedFile{path, 0, 0};
  // The caller maps the program file and finds the catalogue at Offset.
  return TResolvedFile{programPath_, info->Size, info->Offset};
}
