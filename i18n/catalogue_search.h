#pragma once
// The in-place search of a mapped GNU gettext catalogue.
//
// How it works: the catalogue's table of source strings is sorted by unsigned bytes. The search
// starts at the largest power of two not above the entry count N and halves its step after each
// comparison, clamping to positions 1..N, so it makes at most floor(log2 N) + 1 comparisons. Each
// step reads one 8-byte descriptor (length, offset) and compares the key with that string in place.
// In a catalogue of 16,384 entries or more, while one string is compared, the descriptors two steps
// ahead and the strings one step ahead are prefetched, so that the search waits for memory about
// once instead of twice per step. Every descriptor is checked against the size of the mapping
// before its string is read: a descriptor that points outside gives TSearchOutcome::Corrupt, never
// a read outside the mapping.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

// The part of a mapped catalogue the search needs. The header has been checked: both tables of
// EntryCount descriptors lie within Size bytes from Base.
struct TCatalogueView {
  const unsigned char* Base = nullptr;  // the catalogue's first byte
  std::uint64_t Size = 0;               // bytes mapped from Base on
  std::uint32_t EntryCount = 0;
  std::uint32_t SourceTable = 0;
  std::uint32_t TranslationTable = 0;
};

enum class TSearchOutcome { Found, NotFound, Corrupt };

struct TSearchResult {
  TSearchOutcome Outcome = TSearchOutcome::NotFound;
  std::string_view Translation;  // the stored translation when Found
  std::uint32_t Position = 0;    // 1..N when Found
};

// Reads a 32-bit word stored little-endian (BigEndian false) or big-endian (true).
template <bool BigEndian>
inline std::uint32_t ReadCatalogueWord(const unsigned char* at) {
  std::uint32_t word;
  std::memcpy(&word, at, sizeof word);
  constexpr bool swap = (std::endian::native == std::endian::little) == BigEndian;
  if constexpr (swap) word = __builtin_bswap32(word);
  return word;
}

// <0, 0, >0 as key sorts before, equal to, after the stored string (unsigned bytes); a prefix
// sorts first. Compares eight bytes at a time while both have eight left, never reading past
// either.
inline int CompareStoredString(std::string_view key, const unsigned char* stored,
                               std::uint32_t length) {
  const auto* k = reinterpret_cast<const unsigned char*>(key.data());
  const std::size_t common = key.size() < length ? key.size() : length;
  std::size_t i = 0;
  for (; i + 8 <= common; i += 8) {
    std::uint64_t a, b;
    std::memcpy(&a, k + i, 8);
    std::memcpy(&b, stored + i, 8);
    if (a != b) {
      if constexpr (std::endian::native == std::endian::little) {
        a = __builtin_bswap64(a);
        b = __builtin_bswap64(b);
      }
      return a < b ? -1 : 1;
    }
  }
  for (; i < common; ++i) {
    if (k[i] != stored[i]) return k[i] < stored[i] ? -1 : 1;
  }
  if (key.size() == length) return 0;
  return key.size() < length ? -1 : 1;
}

struct TNoComparisonCount {
  void operator()() const {}
};

// Catalogues from this size on outgrow the processor's middle cache level: their searches
// prefetch ahead. Smaller ones stay cached, where prefetching only costs instructions.
constexpr std::uint32_t kPrefetchFromEntries = 16384;

template <bool BigEndian, bool Prefetch, class CountComparison>
TSearchResult SearchCatalogueWith(const TCatalogueView& view, std::string_view key,
                                  CountComparison count) {
  TSearchResult result;
  const std::uint32_t n = view.EntryCount;
  if (n == 0) return result;
  const unsigned char* const base = view.Base;
  const unsigned char* const sources = base + view.SourceTable;
  const auto descriptor = [sources](std::uint32_t position) {
    return sources + 8 * std::uint64_t{position - 1};
  };
  const auto down = [](std::uint32_t p, std::uint32_t step) { return p <= step ? 1u : p - step; };
  const auto up = [n](std::uint32_t p, std::uint32_t step) {
    const std::uint64_t q = std::uint64_t{p} + step;
    return q > n ? n : static_cast<std::uint32_t>(q);
  };
  const auto prefetchString = [&view, base](const unsigned char* d) {
    const std::uint32_t offset = ReadCatalogueWord<BigEndian>(d + 4);
    if (offset < view.Size) __builtin_prefetch(base + offset);
  };
  const auto* const keyBytes = reinterpret_cast<const unsigned char*>(key.data());
  const std::size_t keySize = key.size();

  std::uint32_t p = std::bit_floor(n);
  std::uint32_t step = p / 2;
  for (;;) {
    if constexpr (Prefetch) {
      if (step != 0) {
        // The two positions the next step may visit: their strings now (their descriptors were
        // asked for one step earlier); the four positions after them: their descriptors.
        const std::uint32_t lower = down(p, step);
        const std::uint32_t upper = up(p, step);
        const std::uint32_t half = step / 2;
        if (half != 0) {
          __builtin_prefetch(descriptor(down(lower, half)));
          __builtin_prefetch(descriptor(up(lower, half)));
          __builtin_prefetch(descriptor(down(upper, half)));
          __builtin_prefetch(descriptor(up(upper, half)));
        }
        prefetchString(descriptor(lower));
        prefetchString(descriptor(upper));
      }
    }
    const unsigned char* d = descriptor(p);
    const std::uint32_t length = ReadCatalogueWord<BigEndian>(d);
    const std::uint32_t offset = ReadCatalogueWord<BigEndian>(d + 4);
    if (std::uint64_t{offset} + length > view.Size) {
      result.Outcome = TSearchOutcome::Corrupt;
      return result;
    }
    count();
    const unsigned char* stored = base + offset;
    // Most comparisons are decided by the first byte: only equal first bytes need the full one.
    int c;
    if (keySize != 0 && length != 0 && keyBytes[0] != stored[0]) {
      c = keyBytes[0] < stored[0] ? -1 : 1;
    } else {
      c = CompareStoredString(key, stored, length);
    }
    if (c == 0) {
      const unsigned char* t = base + view.TranslationTable + 8 * std::uint64_t{p - 1};
      const std::uint32_t tLength = ReadCatalogueWord<BigEndian>(t);
      const std::uint32_t tOffset = ReadCatalogueWord<BigEndian>(t + 4);
      if (std::uint64_t{tOffset} + tLength > view.Size) {
        result.Outcome = TSearchOutcome::Corrupt;
        return result;
      }
      result.Outcome = TSearchOutcome::Found;
      result.Translation = std::string_view(reinterpret_cast<const char*>(base) + tOffset, tLength);
      result.Position = p;
      return result;
    }
    if (step == 0) return result;
    p = c < 0 ? down(p, step) : up(p, step);
    step /= 2;
  }
}

template <bool BigEndian, class CountComparison = TNoComparisonCount>
TSearchResult SearchCatalogue(const TCatalogueView& view, std::string_view key,
                              CountComparison count = {}) {
  if (view.EntryCount >= kPrefetchFromEntries) {
    return SearchCatalogueWith<BigEndian, true>(view, key, count);
  }
  return SearchCatalogueWith<BigEndian, false>(view, key, count);
}

// Checks a catalogue header of size bytes at base and fills view. False when the bytes are too few
// for the header or either table of descriptors does not lie wholly within them. bigEndian tells
// the byte order the magic showed.
inline bool ReadCatalogueHeader(const unsigned char* base, std::uint64_t size, bool bigEndian,
                                TCatalogueView& view) {
  if (size < 20) return false;
  const auto word = [base, bigEndian](int at) {
    return bigEndian ? ReadCatalogueWord<true>(base + at) : ReadCatalogueWord<false>(base + at);
  };
  view.Base = base;
  view.Size = size;
  view.EntryCount = word(8);
  view.SourceTable = word(12);
  view.TranslationTable = word(16);
  const std::uint64_t tableBytes = 8 * std::uint64_t{view.EntryCount};
  return std::uint64_t{view.SourceTable} + tableBytes <= size &&
         std::uint64_t{view.TranslationTable} + tableBytes <= size;
}

// The magic of a GNU gettext catalogue, read as a little-endian word.
constexpr std::uint32_t kCatalogueMagic = 0x950412de;
constexpr std::uint32_t kCatalogueMagicSwapped = 0xde120495;
