// Any bytes as a profile file, then ReadKeys, ReadText and ReadNumber on the sections the bytes
// name. Besides crashes and out-of-buffer reads it checks the reads against a plain line-by-line
// reading of the same rules: the key list (within its buffer), each value (within its buffer), and
// that a listed key never falls back to the default.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/inifile.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The reference: the same rules, written plainly and slowly.
bool Lead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

std::string Folded(std::string_view name) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (Lead(c) && i + 1 < out.size()) {
      ++i;
    } else if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 32);
    }
  }
  return out;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

struct RefKey {
  std::string name, value;
};

// The keys of section in file order, first occurrences only; false when there is no such section.
bool Reference(std::string_view file, std::string_view section, std::vector<RefKey>& keys) {
  if (file.substr(0, 3) == "\xEF\xBB\xBF") file.remove_prefix(3);
  bool seen = false, inside = false;
  std::vector<std::string> sectionsSoFar;
  while (!file.empty()) {
    std::size_t end = file.find('\n');
    std::string_view line = file.substr(0, end);
    file.remove_prefix(end == std::string_view::npos ? file.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trimmed(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      std::string_view name = line.substr(1);
      name = Trimmed(name.substr(0, name.find(']')));
      inside = false;
      if (name.find('\0') != std::string_view::npos) continue;
      bool repeated = false;
      for (const auto& s : sectionsSoFar) repeated = repeated || s == Folded(name);
      if (repeated) continue;
      sectionsSoFar.push_back(Folded(name));
      if (Folded(name) == Folded(section)) inside = seen = true;
      continue;
    }
    const std::size_t eq = line.find('=');
    if (!inside || eq == std::string_view::npos) continue;
    const std::string_view name = Trimmed(line.substr(0, eq));
    if (name.empty() || name.find('\0') != std::string_view::npos) continue;
    bool repeated = false;
    for (const auto& k : keys) repeated = repeated || Folded(k.name) == Folded(name);
    if (!repeated) keys.push_back({std::string(name), std::string(Trimmed(line.substr(eq + 1)))});
  }
  return seen;
}

const std::string& FilePath() {
  static const std::string path = "/tmp/fuzz_support_inifile." + std::to_string(::getpid());
  return path;
}

void CheckSection(const TIniFile& ini, std::string_view bytes, const std::string& section) {
  std::vector<RefKey> expected;
  Reference(bytes, section, expected);
  TStringList list;
  list.AddItem("stale");
  ini.ReadKeys(section, list);
  std::size_t cost = 1;
  std::size_t fitting = 0;
  while (fitting < expected.size() && cost + expected[fitting].name.size() + 1 <= 16384) {
    cost += expected[fitting].name.size() + 1;
    ++fitting;
  }
  Check(static_cast<std::size_t>(list.Count()) == fitting);
  for (std::size_t i = 0; i < fitting && i < 16; ++i) {
    Check(list.Item(static_cast<int>(i)) == expected[i].name);
    const AnsiString value = ini.ReadText(section, expected[i].name, "\x01none");
    Check(value == expected[i].value.substr(0, 2047));
    Check(ini.ReadText(section, expected[i].name, "\x02other") == value);
    ini.ReadNumber(section, expected[i].name, 7);
  }
  Check(ini.ReadText(section, "\x01no such key", "dflt") == "dflt");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), data ? size : 0);
  std::ofstream(FilePath(), std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  const TIniFile ini(FilePath());

  // The sections the bytes name (the first few), and two fixed names.
  std::vector<std::string> sections = {"", "A"};
  for (std::size_t at = bytes.find('['); at != std::string_view::npos && sections.size() < 8;
       at = bytes.find('[', at + 1)) {
    std::string_view name = bytes.substr(at + 1);
    name = name.substr(0, std::min(name.find(']'), name.find('\n')));
    if (!name.empty() && name.back() == '\r') name.remove_suffix(1);
    sections.emplace_back(Trimmed(name));
  }
  for (const auto& section : sections) CheckSection(ini, bytes, section);
  ::unlink(FilePath().c_str());
  return 0;
}
