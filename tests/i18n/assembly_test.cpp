// TAssemblyAnalyzer: the marker in the built program and the index of embedded catalogues.
#include "i18n/assembly.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "catalogue_fixtures.h"

using i18ntest::TTempProgram;

namespace {

// Little-endian: 0x0102 gives bytes 02 01 and then six zeros.
std::string Le64(std::uint64_t v) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(v >> (8 * i));
  return bytes;
}

// A fake program file: some bytes, the marker with the index position, payload, then the index.
struct TIndexedProgram {
  // One index record: next, size and offset as 8-byte words, then the name without a terminator.
  struct Record {
    std::string Name;
    std::uint64_t Size, Offset;
    std::int64_t NextDelta = 0;  // added to the natural next, to break the chain
  };
  TIndexedProgram(const std::vector<Record>& records, std::uint64_t forcedPosition = 0) {
    // The position word after the marker is zero here and is patched once the index start is
    // known: 100 + kIndexMarkerLength + 8 + 7.
    std::string bytes = std::string(100, 'x') + IndexMarkerText() + Le64(0) + "payload";
    const std::uint64_t position = bytes.size();
    for (const Record& r : records) {
      // The natural next is just past this record: a record at 200 named a.mo gives 200 + 24 + 4 =
      // 228; NextDelta -28 makes it 200, inside its own fixed fields.
      const std::uint64_t next = bytes.size() + 24 + r.Name.size() + r.NextDelta;
      bytes += Le64(next) + Le64(r.Size) + Le64(r.Offset) + r.Name;
    }
    // Eight zero bytes after the last record, where that record's next points.
    bytes += Le64(0);
    const std::string p = Le64(forcedPosition != 0 ? forcedPosition : position);
    bytes.replace(100 + kIndexMarkerLength, 8, p);
    i18ntest::WriteBytes(program.ProgramPath, bytes);
  }
  TTempProgram program;
};

TEST(AssemblyTest, BuiltProgramCarriesTheMarkerWithAnEmptyIndexPosition) {
  // Put together from two pieces so that no single literal in this test puts a second copy of the
  // marker into the binary, which the second find checks.
  const std::string marker = std::string("6637DB2E-62E1-4A60") + "-AC19-C23867046A89";
  EXPECT_EQ(IndexMarkerText(), marker);
  const std::string image = i18ntest::ReadBytes("/proc/self/exe");
  const auto at = image.find(marker);
  ASSERT_NE(at, std::string::npos) << "the marker was dropped from the program";
  EXPECT_EQ(image.substr(at + marker.size(), 8), std::string(8, '\0'));
  EXPECT_EQ(image.find(marker, at + 1), std::string::npos);
  EXPECT_EQ(EmbeddedIndexPosition(), 0u);
  EXPECT_EQ(FindIndexPosition("/proc/self/exe"), 0u);

  TAssemblyAnalyzer index;
  index.ReadIndex("/proc/self/exe");
  EXPECT_EQ(index.EntryCount(), 0u);
  EXPECT_EQ(index.ProgramFolder(), "");
}

TEST(AssemblyTest, IndexNamesMatchWithoutLetterCaseAfterTheProgramFolder) {
  // The first name is padded with a space, a tab and CR LF and still matches the bare path, so
  // stored names are trimmed.
  TIndexedProgram fixture({{" \tlocale/de/LC_MESSAGES/default.mo\r\n", 1234, 5678},
                           {"locale/pt/LC_MESSAGES/cport.mo", 10, 20}});
  const std::string& path = fixture.program.ProgramPath;
  const std::string folder = fixture.program.Folder + "/";
  TAssemblyAnalyzer index;
  index.ReadIndexAt(path, FindIndexPosition(path));
  EXPECT_EQ(index.EntryCount(), 2u);
  EXPECT_EQ(index.ProgramFolder(), folder);

  EXPECT_TRUE(index.HasFile(folder + "locale/de/LC_MESSAGES/default.mo"));
  EXPECT_TRUE(index.HasFile(folder + "LOCALE/DE/lc_messages/Default.MO"));
  EXPECT_TRUE(index.HasFile(folder + "locale/pt/LC_MESSAGES/cport.mo"));
  EXPECT_FALSE(index.HasFile(folder + "locale/de/LC_MESSAGES/cport.mo"));
  // Only the part after the program folder is compared without letter case.
  std::string otherCase = folder;
  otherCase[1] = static_cast<char>(std::toupper(otherCase[1]));
  EXPECT_FALSE(index.HasFile(otherCase + "locale/de/LC_MESSAGES/default.mo"));

  const TResolvedFile embedded = index.ResolveFile(folder + "LOCALE/de/LC_MESSAGES/default.mo");
  EXPECT_EQ(embedded.Path, path);
  EXPECT_EQ(embedded.Size, 1234);
  EXPECT_EQ(embedded.Offset, 5678);
  // A path that is not in the index resolves to itself at offset 0.
  const TResolvedFile plain = index.ResolveFile(folder + "locale/fr/LC_MESSAGES/default.mo");
  EXPECT_EQ(plain.Path, folder + "locale/fr/LC_MESSAGES/default.mo");
  EXPECT_EQ(plain.Offset, 0);
  // A bare name is in the index, but only a path inside the program folder resolves to it.
  EXPECT_TRUE(index.HasFile("locale/pt/LC_MESSAGES/cport.mo"));
  EXPECT_EQ(index.ResolveFile("locale/pt/LC_MESSAGES/cport.mo").Path,
            "locale/pt/LC_MESSAGES/cport.mo");
}

TEST(AssemblyTest, ReadingEndsSilentlyAtTheFirstBadRecord) {
  struct Case {
    const char* What;
    std::vector<TIndexedProgram::Record> Records;
    std::uint64_t ForcedPosition;
    std::size_t Entries;
  };
  // Records before the bad one stay: A.MO repeats a.mo without regard to case, so one entry is
  // kept; a bad position leaves none.
  const Case cases[] = {
      {"name already present", {{"a.mo", 1, 1}, {"A.MO", 2, 2}, {"b.mo", 3, 3}}, 0, 1},
      {"next within the fixed fields", {{"a.mo", 1, 1}, {"b.mo", 2, 2, -28}, {"c.mo", 3, 3}}, 0, 1},
      {"next beyond the end", {{"a.mo", 1, 1}, {"b.mo", 2, 2, 1000}}, 0, 1},
      {"position beyond the end", {{"a.mo", 1, 1}}, 100000, 0},
      {"position at 2^31", {{"a.mo", 1, 1}}, 1ull << 31, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TIndexedProgram fixture(c.Records, c.ForcedPosition);
    TAssemblyAnalyzer index;
    index.ReadIndexAt(fixture.program.ProgramPath, FindIndexPosition(fixture.program.ProgramPath));
    EXPECT_EQ(index.EntryCount(), c.Entries);
  }
  TAssemblyAnalyzer missing;
  // A program that cannot be opened gives an empty index without raising.
  missing.ReadIndexAt("/nonexistent/program", 500);
  EXPECT_EQ(missing.EntryCount(), 0u);
  EXPECT_FALSE(missing.HasFile("/nonexistent/locale/de/LC_MESSAGES/default.mo"));
}

}  // namespace
