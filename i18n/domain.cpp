/*
 * Implements a domain that loads its catalogue lazily and looks up translations. Two atomic flags
 * drive the state. Pending without loaded sends a lookup to LoadCatalogue, loaded sends it to the
 * search, and neither returns the key unchanged. ReleaseCatalogue sets pending again, while a
 * rejected catalogue clears both flags. Changing the folder or the language releases the
 * catalogue.
 */
#include "i18n/domain.h"

#include <mutex>
#include <utility>

#include "i18n/assembly.h"
#include "support/exceptions.h"

TDomain::TDomain(AnsiString domainName, const TAssemblyAnalyzer* catalogueIndex)
    : domainName_(std::move(domainName)), catalogueIndex_(catalogueIndex) {}

TDomain::~TDomain() { ReleaseCatalogue(); }

void TDomain::ChangeFolder(const AnsiString& folder) {
  {
    std::unique_lock lock(guard_);
    folder_ = folder;
    // Example: "po" becomes "po/", and an empty folder becomes "/".
    if (folder_.empty() || folder_.back() != '/') folder_.push_back('/');
  }
  // Called after the lock is dropped, because ReleaseCatalogue takes guard_ itself and the
  // shared_mutex is not recursive.
  ReleaseCatalogue();
}

void TDomain::ChangeLanguage(const AnsiString& code) {
  // Called before this function takes guard_, for the same reason.
  ReleaseCatalogue();
  std::unique_lock lock(guard_);
  language_ = code;
}

void TDomain::ReleaseCatalogue() {
  std::unique_lock lock(guard_);
  // Clear the flags before unmapping, so that a lookup never sees a loaded catalogue without map.
  isLoaded_.store(false, std::memory_order_release);
  ReleaseMappedFile(file_);
  view_ = TCatalogueView();
  // Set last, so the next lookup loads again; this also lifts a rejection or a "no catalogue"
  // result.
  loadPending_.store(true, std::memory_order_release);
}

std::string_view TDomain::FindTranslation(std::string_view key) {
  if (!isLoaded_.load(std::memory_order_acquire) && loadPending_.load(std::memory_order_acquire)) {
    LoadCatalogue();
  }
  // Checked again, because the load may have found no catalogue or been done by another thread.
  if (!isLoaded_.load(std::memory_order_acquire)) return key;
  const TSearchResult found =
      byteSwapped_ ? SearchCatalogue<true>(view_, key) : SearchCatalogue<false>(view_, key);
  if (found.Outcome == TSearchOutcome::Found) return found.Translation;
  // If another thread has already rejected the catalogue, this returns and the key comes back
  // below.
  if (found.Outcome == TSearchOutcome::Corrupt) RejectCorruptCatalogue();
  return key;
}

bool TDomain::IsKnownCatalogue(const AnsiString& path) const {
  return (catalogueIndex_ != nullptr && catalogueIndex_->HasFile(path)) || RegularFileExists(path);
}

void TDomain::LoadCatalogue() {
  std::unique_lock lock(guard_);
  // Rechecked under the lock, because several threads can pass the unlocked test together.
  if (isLoaded_.load(std::memory_order_relaxed) || !loadPending_.load(std::memory_order_relaxed)) {
    return;  // another thread loaded it, or found that there is none
  }
  const AnsiString tail = "/LC_MESSAGES/" + domainName_ + ".mo";
  AnsiString candidate = folder_ + language_ + tail;
  if (!IsKnownCatalogue(candidate)) {
    // Example: "de_AT" falls back to "de". A language of two characters or fewer tries the same
    // path twice.
    candidate = folder_ + language_.substr(0, 2) + tail;
    if (!IsKnownCatalogue(candidate)) {
      // Loaded stays false, so lookups return keys without retrying until the catalogue is
      // released.
      loadPending_.store(false, std::memory_order_release);
      return;
    }
  }
  TResolvedFile resolved{candidate, 0, 0};
  if (catalogueIndex_ != nullptr) resolved = catalogueIndex_->ResolveFile(candidate);
  const AnsiString& path = resolved.Path;

  AnsiString reason;
  // On each failure below, pending stays true and MapWholeFile has left file_ empty, so the next
  // lookup tries again.
  switch (MapWholeFile(path, file_, reason)) {
    case TMapResult::Mapped:
      break;
    case TMapResult::OpenFailed:
      throw Exception("Cannot open file " + path);
    case TMapResult::MappingFailed:
      throw Exception("Cannot create memory map on file " + path);
    case TMapResult::ViewFailed:
      throw Exception("Cannot map file " + path + " into memory. Reason: " + reason);
  }

  bool valid = false;
  bool bigEndian = false;
  // The offset comes from the index for an embedded catalogue and is 0 otherwise. A start equal to
  // the file size leaves 0 bytes, which is rejected.
  const auto start = static_cast<std::uint64_t>(resolved.Offset);
  if (start <= file_.Size) {
    const unsigned char* base = file_.Data + start;
    const std::uint64_t size = file_.Size - start;
    if (size >= 4) {
      // The magic is read little-endian, so a catalogue stored big-endian shows the swapped value.
      const std::uint32_t magic = ReadCatalogueWord<false>(base);
      bigEndian = magic == kCatalogueMagicSwapped;
      valid = (magic == kCatalogueMagic || bigEndian) &&
              ReadCatalogueHeader(base, size, bigEndian, view_);
    }
  }
  if (!valid) {
    ReleaseMappedFile(file_);
    view_ = TCatalogueView();
    loadPending_.store(false, std::memory_order_release);
    throw Exception("This file is not a valid GNU gettext mo file: " + path);
  }
  catalogueStart_ = start;
  cataloguePath_ = path;
  byteSwapped_ = bigEndian;
  // Published last with release order, so a thread that sees true through acquire also sees view_
  // and byteSwapped_.
  isLoaded_.store(true, std::memory_order_release);
}

void TDomain::RejectCorruptCatalogue() {
  AnsiString path;
  {
    std::unique_lock lock(guard_);
    if (!isLoaded_.load(std::memory_order_relaxed)) return;  // already rejected or released
    // The mapping stays until the catalogue is released: other threads may still be searching it.
    loadPending_.store(false, std::memory_order_release);
    isLoaded_.store(false, std::memory_order_release);
    path = cataloguePath_;
  }
  // Thrown after the lock is released.
  throw Exception("This file is not a valid GNU gettext mo file: " + path);
}

AnsiString TDomain::Folder() const {
  std::shared_lock lock(guard_);
  return folder_;
}

AnsiString TDomain::Language() const {
  std::shared_lock lock(guard_);
  return language_;
}

bool TDomain::ByteSwapped() const {
  std::shared_lock lock(guard_);
  return byteSwapped_;
}

std::uint32_t TDomain::EntryCount() const {
  std::shared_lock lock(guard_);
  return view_.EntryCount;
}

AnsiString TDomain::CataloguePath() const {
  std::shared_lock lock(guard_);
  return cataloguePath_;
}

std::uint64_t TDomain::CatalogueStart() const {
  std::shared_lock lock(guard_);
  return catalogueStart_;
}
