#include "support/profileindex.h"

#include <cstring>

namespace {

// GBK lead bytes: a byte in this range starts a double-byte character with the byte after it.
constexpr bool StartsDoubleByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

constexpr unsigned char FoldAscii(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') ? static_cast<unsigned char>(byte - 0x20) : byte;
}

// Calls emit with every byte of name, "a" to "z" folded to upper case outside double-byte
// characters.
template <class Emit>
void ForEachFoldedByte(std::string_view name, Emit emit) {
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  const std::size_t n = name.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (StartsDoubleByte(p[i]) && i + 1 < n) {
      emit(p[i]);
      emit(p[++i]);
    } else {
      emit(FoldAscii(p[i]));
    }
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanksAround(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool HoldsZeroByte(std::string_view name) { return name.find('\0') != std::string_view::npos; }

}  // namespace

std::size_t ProfileNameHash::operator()(std::string_view name) const noexcept {
  // FNV-1a over the folded bytes.
  std::uint64_t hash = 14695981039346656037ull;
  ForEachFoldedByte(name, [&](unsigned char byte) {
    hash ^= byte;
    hash *= 1099511628211ull;
  });
  return static_cast<std::size_t>(hash);
}

bool ProfileNameEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  if (a.size() != b.size()) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(a.data());
  const auto* q = reinterpret_cast<const unsigned char*>(b.data());
  const std::size_t n = a.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Both names hold the same bytes up to here, so a double-byte character starts at the same
    // place in both.
    if (StartsDoubleByte(p[i]) && i + 1 < n) {
      if (p[i] != q[i] || p[i + 1] != q[i + 1]) return false;
      ++i;
    } else if (FoldAscii(p[i]) != FoldAscii(q[i])) {
      return false;
    }
  }
  return true;
}

std::shared_ptr<const ProfileIndex> ProfileIndex::Build(std::string bytes) {
  // The index is built in place on the heap and never moved afterwards: a moved std::string may
  // move a short text's bytes, which would leave the views dangling.
  std::shared_ptr<ProfileIndex> index(new ProfileIndex());
  index->bytes_ = std::move(bytes);
  index->Parse();
  return index;
}

void ProfileIndex::Parse() {
  std::string_view rest(bytes_);
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);

  // The section that key lines go to; none before the first section and inside a repeated one.
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t current = kNone;
  while (!rest.empty()) {
    const void* lf = std::memchr(rest.data(), '\n', rest.size());
    const std::size_t lineLength =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - rest.data()) : rest.size();
    std::string_view line = rest.substr(0, lineLength);
    rest.remove_prefix(lf ? lineLength + 1 : lineLength);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    line = TrimBlanksAround(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;

    if (line.front() == '[') {
      std::string_view name = line.substr(1);
      name = TrimBlanksAround(name.substr(0, name.find(']')));
      current = kNone;
      if (HoldsZeroByte(name) || lookup_.count(name) != 0) continue;
      current = sections_.size();
      lookup_.emplace(name, static_cast<std::uint32_t>(current));
      sections_.emplace_back().name = name;
      continue;
    }

    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || current == kNone) continue;
    const std::string_view name = TrimBlanksAround(line.substr(0, equals));
    if (name.empty() || HoldsZeroByte(name)) continue;
    Section& section = sections_[current];
    const auto [it, added] =
        section.lookup.emplace(name, static_cast<std::uint32_t>(section.keys.size()));
    if (added) {
      section.keys.push_back({name, TrimBlanksAround(line.substr(equals + 1))});
      ++keyCount_;
    }
  }
}

const ProfileIndex::Section* ProfileIndex::FindSection(std::string_view name) const {
  const auto it = lookup_.find(name);
  return it == lookup_.end() ? nullptr : &sections_[it->second];
}

const ProfileIndex::Key* ProfileIndex::FindKey(const Section& section, std::string_view name) {
  const auto it = section.lookup.find(name);
  return it == section.lookup.end() ? nullptr : &section.keys[it->second];
}
