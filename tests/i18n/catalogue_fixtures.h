#pragma once
// Test helpers of the translation layer: program folders in a temporary directory with catalogues
// placed under locale/<language>/LC_MESSAGES/, the msgfmt-compiled fixtures, hand-made catalogue
// bytes (any order, either byte order, broken descriptors) and a guard for the locale variables.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace i18ntest {

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The msgfmt output of fixtures/<name>.po.
inline std::string CompiledCatalogue(const std::string& name) {
  const std::string bytes = ReadBytes(std::string(LEDTEST_I18N_CATALOGUES) + "/" + name + ".mo");
  EXPECT_FALSE(bytes.empty()) << "missing compiled catalogue " << name;
  return bytes;
}

inline std::uint32_t WordAt(const std::string& bytes, std::size_t at) {
  std::uint32_t w = 0;
  for (int i = 3; i >= 0; --i) w = w << 8 | static_cast<unsigned char>(bytes.at(at + i));
  return w;
}

inline void PutWord(std::string& bytes, std::size_t at, std::uint32_t w, bool bigEndian = false) {
  for (int i = 0; i < 4; ++i) {
    const int shift = bigEndian ? 8 * (3 - i) : 8 * i;
    bytes.at(at + i) = static_cast<char>(w >> shift);
  }
}

// The same catalogue with every word (header, both descriptor tables, hash table) big-endian.
inline std::string ToBigEndian(std::string le) {
  const std::uint32_t n = WordAt(le, 8), o = WordAt(le, 12), t = WordAt(le, 16);
  const std::uint32_t hashSize = WordAt(le, 20), hashAt = WordAt(le, 24);
  std::vector<std::size_t> words = {0, 4, 8, 12, 16, 20, 24};
  for (std::uint32_t i = 0; i < 2 * n; ++i) {
    words.push_back(o + 4 * i);
    words.push_back(t + 4 * i);
  }
  for (std::uint32_t i = 0; i < hashSize; ++i) words.push_back(hashAt + 4 * i);
  std::string be = le;
  for (std::size_t at : words) PutWord(be, at, WordAt(le, at), true);
  return be;
}

// A catalogue holding the pairs in the order given (the format wants them sorted; tests may not).
inline std::string BuildCatalogue(const std::vector<std::pair<std::string, std::string>>& pairs) {
  const auto n = static_cast<std::uint32_t>(pairs.size());
  const std::uint32_t o = 28, t = o + 8 * n;
  std::string bytes(t + 8 * n, '\0');
  PutWord(bytes, 0, 0x950412de);
  PutWord(bytes, 8, n);
  PutWord(bytes, 12, o);
  PutWord(bytes, 16, t);
  for (std::uint32_t i = 0; i < n; ++i) {
    for (int side = 0; side < 2; ++side) {
      const std::string& s = side == 0 ? pairs[i].first : pairs[i].second;
      const std::uint32_t table = side == 0 ? o : t;
      PutWord(bytes, table + 8 * i, static_cast<std::uint32_t>(s.size()));
      PutWord(bytes, table + 8 * i + 4, static_cast<std::uint32_t>(bytes.size()));
      bytes += s;
      bytes.push_back('\0');
    }
  }
  return bytes;
}

// A program folder in a fresh temporary directory: <Folder>/ledtest, <Folder>/locale/...
class TTempProgram {
 public:
  TTempProgram() {
    std::string pattern = (std::filesystem::temp_directory_path() / "i18ntest-XXXXXX").string();
    Folder = ::mkdtemp(pattern.data());
    ProgramPath = Folder + "/ledtest";
    WriteBytes(ProgramPath, "not a real program");
  }
  ~TTempProgram() { std::filesystem::remove_all(Folder); }
  TTempProgram(const TTempProgram&) = delete;
  TTempProgram& operator=(const TTempProgram&) = delete;

  std::string CataloguePath(const std::string& language, const std::string& domain) const {
    return Folder + "/locale/" + language + "/LC_MESSAGES/" + domain + ".mo";
  }
  std::string Place(const std::string& language, const std::string& domain,
                    const std::string& bytes) const {
    const std::string path = CataloguePath(language, domain);
    WriteBytes(path, bytes);
    return path;
  }
  std::string LocaleFolder() const { return Folder + "/locale"; }

  std::string Folder;
  std::string ProgramPath;
};

// Sets or clears the locale variables for one test and restores them afterwards.
class TLocaleEnvironment {
 public:
  TLocaleEnvironment() {
    for (const char* name : kNames) {
      const char* value = ::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
  }
  ~TLocaleEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name, value->c_str(), 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  void Set(const char* name, const char* value) { ::setenv(name, value, 1); }

 private:
  static constexpr const char* kNames[] = {"LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"};
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

}  // namespace i18ntest
