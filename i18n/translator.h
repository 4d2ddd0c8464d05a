#pragma once
// TGnuGettextInstance: the translator. It keeps the language in force, the domain Translate uses,
// the locale folder beside the program and its table of domains, and turns UTF-16 texts into
// lookup keys and translations back into UTF-16 (utf8rules.h).
//
// The table of domains only grows; a lookup finds its domain under a shared lock, and the first use
// of a new domain adds it under the exclusive lock, so threads may use new domains at once.
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "i18n/domain.h"
#include "support/ansistring.h"

class TAssemblyAnalyzer;

class TGnuGettextInstance {
 public:
  // Creation as start-up does it: CurrentDomain "default"; LocaleFolder := folder of programPath +
  // "locale"; ChooseLanguage(""); BindFolder("default", LocaleFolder); SelectDomain("default").
  // catalogueIndex (may be nullptr) must outlive the instance.
  TGnuGettextInstance(const AnsiString& programPath, const TAssemblyAnalyzer* catalogueIndex);

  // The translation of text in domain (created on first use). Raises Exception "Error: Could not
  // translate <text>. Probably because the mo file doesn't contain utf-8 encoded translations."
  // when a non-empty text gives an empty result, and the errors of TDomain::FindTranslation.
  std::u16string TranslateIn(const AnsiString& domain, std::u16string_view text);

  // Language := code, or for an empty code: LANG, else SystemLanguage(), cut before its first "."
  // (a code from the caller keeps its "."). Every domain gets the new language (and releases its
  // catalogue).
  void ChooseLanguage(const AnsiString& code);
  // The domain's folder := folder (a trailing "/" added when missing); the domain is created when
  // new.
  void BindFolder(const AnsiString& domain, const AnsiString& folder);
  void SelectDomain(const AnsiString& domain);
  // The domain of that name (letter case not counting), created with LocaleFolder and Language
  // when there is none.
  TDomain& FindOrAddDomain(const AnsiString& name);

  AnsiString Language() const;
  AnsiString CurrentDomain() const;
  const AnsiString& LocaleFolder() const { return localeFolder_; }
  std::size_t DomainCount() const;

 private:
  TDomain* FindDomain(std::string_view name) const;

  const TAssemblyAnalyzer* const catalogueIndex_;
  const AnsiString localeFolder_;
  mutable std::shared_mutex lock_;  // guards domains_, language_ and currentDomain_
  AnsiString language_;
  AnsiString currentDomain_;
  std::vector<std::unique_ptr<TDomain>> domains_;
};
