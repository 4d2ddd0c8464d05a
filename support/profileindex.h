#pragma once
// The parsed form of one profile file: sections in file order, each with its keys in file order
// and case-blind lookup tables. The format rules are listed in support/profilereader.h.
//
// How it works: the file's bytes are kept in the index and every name and value is a view into
// them, so an index is built in one pass with no copy per key. The index is immutable once built
// and is shared between threads. Building never fails: any bytes make some index.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Hash and equality of names without ASCII letter case; a double-byte (GBK) character is kept
// whole, so its second byte is never folded.
struct ProfileNameHash {
  std::size_t operator()(std::string_view name) const noexcept;
};
struct ProfileNameEqual {
  bool operator()(std::string_view a, std::string_view b) const noexcept;
};

class ProfileIndex {
 public:
  struct Key {
    std::string_view name;
    std::string_view value;
  };
  struct Section {
    std::string_view name;
    std::vector<Key> keys;  // file order, first occurrence of each name only
    std::unordered_map<std::string_view, std::uint32_t, ProfileNameHash, ProfileNameEqual> lookup;
  };

  // Takes the file's bytes and parses them.
  static std::shared_ptr<const ProfileIndex> Build(std::string bytes);

  // nullptr when the section does not exist.
  const Section* FindSection(std::string_view name) const;
  // nullptr when the key does not exist.
  static const Key* FindKey(const Section& section, std::string_view name);

  // About the memory the index holds: the file's bytes plus each key's entry and lookup node.
  std::size_t MemoryEstimate() const { return bytes_.size() + keyCount_ * kBytesPerKey; }

  static constexpr std::size_t kBytesPerKey = 96;

 private:
  ProfileIndex() = default;
  void Parse();

  std::string bytes_;  // never changed after Parse: the views point into it
  std::vector<Section> sections_;
  std::size_t keyCount_ = 0;
  std::unordered_map<std::string_view, std::uint32_t, ProfileNameHash, ProfileNameEqual> lookup_;
};
