#pragma once
// TDomain: one text domain in one language, and its catalogue.
//
// How it works: the first lookup looks for <Folder><Language>/LC_MESSAGES/<DomainName>.mo, then
// for the same path with the language cut to its first two characters (each candidate either
// embedded in the program file or an existing regular file). The catalogue found is mapped
// read-only, whole, and searched in place (catalogue_search.h); nothing is copied. Loading and
// releasing hold the domain's Guard for writing; a lookup tests the two state flags without the
// lock first, so that of several threads arriving together one loads and the others find the
// catalogue loaded. Searches take no lock.
//
// Failures, raised as Exception from FindTranslation:
//   "Cannot open file <path>", "Cannot create memory map on file <path>" (also for an empty file),
//   "Cannot map file <path> into memory. Reason: <system text>": nothing stays open, the load is
//   tried again by the next lookup;
//   "This file is not a valid GNU gettext mo file: <path>": neither magic, a header whose tables
//   do not lie within the file, or a descriptor found pointing outside it during a search. Raised
//   once; from then on the domain translates nothing until its folder or language changes.
// A missing catalogue is no error: every key comes back unchanged.
#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string_view>

#include "i18n/catalogue_file.h"
#include "i18n/catalogue_search.h"
#include "support/ansistring.h"

class TAssemblyAnalyzer;

class TDomain {
 public:
  // catalogueIndex: the embedded catalogues to consult, or nullptr for none. It must outlive the
  // domain.
  explicit TDomain(AnsiString domainName, const TAssemblyAnalyzer* catalogueIndex = nullptr);
  ~TDomain();
  TDomain(const TDomain&) = delete;
  TDomain& operator=(const TDomain&) = delete;

  // Folder := folder with a trailing "/" added when missing; the catalogue is released.
  void ChangeFolder(const AnsiString& folder);
  // The catalogue is released; Language := code.
  void ChangeLanguage(const AnsiString& code);
  // Unmaps a loaded catalogue; the next lookup loads again.
  void ReleaseCatalogue();

  // The stored translation of key, or key itself when the domain has no catalogue or the catalogue
  // does not hold key. The view stays valid while the catalogue stays loaded (or as long as key
  // does). Raises the errors listed above.
  std::string_view FindTranslation(std::string_view key);

  const AnsiString& DomainName() const { return domainName_; }
  AnsiString Folder() const;
  AnsiString Language() const;
  bool IsLoaded() const { return isLoaded_.load(std::memory_order_acquire); }
  bool LoadPending() const { return loadPending_.load(std::memory_order_acquire); }
  bool ByteSwapped() const;
  std::uint32_t EntryCount() const;
  // The file the loaded catalogue was mapped from, and its start within that file.
  AnsiString CataloguePath() const;
  std::uint64_t CatalogueStart() const;

 private:
  void LoadCatalogue();
  void RejectCorruptCatalogue();
  bool IsKnownCatalogue(const AnsiString& path) const;

  const AnsiString domainName_;
  const TAssemblyAnalyzer* const catalogueIndex_;
  mutable std::shared_mutex guard_;
  // Written under guard_ for writing; read by searches only while isLoaded_ is true.
  AnsiString folder_;
  AnsiString language_;
  AnsiString cataloguePath_;
  std::uint64_t catalogueStart_ = 0;
  bool byteSwapped_ = false;
  TCatalogueView view_;
  TMappedFile file_;
  std::atomic<bool> isLoaded_{false};
  std::atomic<bool> loadPending_{true};
};
