// Any bytes as a catalogue: the header check and searches on an exact-size heap copy (so that any
// read outside the bytes is caught), then the same bytes as a mapped catalogue file through
// TDomain, either byte order. Lookups: the empty key, fixed keys, keys cut from the input and every
// stored source string the first descriptors point to.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "i18n/catalogue_search.h"
#include "i18n/domain.h"
#include "support/exceptions.h"

namespace {
// Every input is written to a file: memory-backed when the machine has /dev/shm.
std::filesystem::path ScratchFolder() {
  std::error_code ec;
  if (std::filesystem::is_directory("/dev/shm", ec)) return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

const std::string& TempFolder() {
  static const std::string folder = [] {
    std::string pattern = (ScratchFolder() / "fuzz-i18n-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    std::filesystem::create_directories(std::string(made) + "/xx/LC_MESSAGES");
    return std::string(made);
  }();
  return folder;
}

std::vector<std::string> KeysFor(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> keys = {"", "a", "Hello world", std::string(1, '\0'), "\xff\xff"};
  const char* bytes = reinterpret_cast<const char*>(data);
  keys.emplace_back(bytes, size < 8 ? size : 8);
  if (size > 8) keys.emplace_back(bytes + size - 8, 8);
  return keys;
}

void SearchCopy(const std::uint8_t* data, std::size_t size, const std::vector<std::string>& keys) {
  if (size < 4) return;
  auto copy = std::make_unique<unsigned char[]>(size);
  std::memcpy(copy.get(), data, size);
  const std::uint32_t magic = ReadCatalogueWord<false>(copy.get());
  const bool bigEndian = magic == kCatalogueMagicSwapped;
  if (magic != kCatalogueMagic && !bigEndian) return;
  TCatalogueView view;
  if (!ReadCatalogueHeader(copy.get(), size, bigEndian, view)) return;
  std::vector<std::string> all = keys;
  for (std::uint32_t i = 0; i < view.EntryCount && i < 8; ++i) {
    const unsigned char* d = copy.get() + view.SourceTable + 8 * std::uint64_t{i};
    const std::uint32_t length =
        bigEndian ? ReadCatalogueWord<true>(d) : ReadCatalogueWord<false>(d);
    const std::uint32_t offset =
        bigEndian ? ReadCatalogueWord<true>(d + 4) : ReadCatalogueWord<false>(d + 4);
    if (std::uint64_t{offset} + length <= size) {
      all.emplace_back(reinterpret_cast<const char*>(copy.get()) + offset, length);
    }
  }
  for (const std::string& key : all) {
    // Both search loops: the one with prefetching serves large catalogues only.
    const TNoComparisonCount none;
    const TSearchResult results[2] = {
        bigEndian ? SearchCatalogueWith<true, false>(view, key, none)
                  : SearchCatalogueWith<false, false>(view, key, none),
        bigEndian ? SearchCatalogueWith<true, true>(view, key, none)
                  : SearchCatalogueWith<false, true>(view, key, none)};
    for (const TSearchResult& r : results) {
      if (r.Outcome != TSearchOutcome::Found) continue;
      const auto* begin = reinterpret_cast<const unsigned char*>(r.Translation.data());
      if (begin < copy.get() || begin + r.Translation.size() > copy.get() + size) __builtin_trap();
    }
    if (results[0].Outcome != results[1].Outcome) __builtin_trap();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> keys = KeysFor(data, size);
  SearchCopy(data, size, keys);

  const std::string path = TempFolder() + "/xx/LC_MESSAGES/default.mo";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  TDomain domain("default");
  domain.ChangeFolder(TempFolder());
  domain.ChangeLanguage("xx_YY");
  for (int round = 0; round < 2; ++round) {
    for (const std::string& key : keys) {
      try {
        const std::string_view found = domain.FindTranslation(key);
        volatile std::size_t sink = 0;
        for (char c : found) sink = sink + static_cast<unsigned char>(c);
      } catch (const Exception&) {
        // Expected for files that are no catalogue.
      }
    }
  }
  return 0;
}
