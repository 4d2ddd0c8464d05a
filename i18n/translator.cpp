/*
 * TGnuGettextInstance keeps a table of domains that only grows, and lock_ guards that table, the
 * language and the current domain. A lookup turns the UTF-16 text into a key without CRs, asks the
 * domain, and decodes the UTF-8 answer back to UTF-16. A new domain takes the folder and language
 * in force when it is added.
 */
#include "i18n/translator.h"

#include <mutex>

#include "i18n/catalogue_file.h"
#include "i18n/gnugettext.h"
#include "i18n/names.h"
#include "i18n/utf8rules.h"
#include "support/codepage.h"
#include "support/exceptions.h"

namespace {
AnsiString FolderOf(const AnsiString& path) {
  const auto slash = path.rfind('/');
  // The folder keeps its trailing slash: "/opt/led/ledtest" gives "/opt/led/". A path without a
  // slash gives "", so the locale folder is then just "locale".
  return slash == AnsiString::npos ? AnsiString() : path.substr(0, slash + 1);
}

AnsiString UntranslatableMessage(std::u16string_view text) {
  return "Error: Could not translate " + Utf16ToGbk(std::u16string(text)) +
         ". Probably because the mo file doesn't contain utf-8 encoded translations.";
}
}  // namespace

TGnuGettextInstance::TGnuGettextInstance(const AnsiString& programPath,
                                         const TAssemblyAnalyzer* catalogueIndex)
    : catalogueIndex_(catalogueIndex),
      localeFolder_(FolderOf(programPath) + "locale"),
      currentDomain_("default") {
  // The language is set while the domain table is still empty, so the "default" domain that
  // BindFolder creates next takes language_ when it is added.
  ChooseLanguage(AnsiString());
  BindFolder("default", localeFolder_);
  SelectDomain("default");
}

std::u16string TGnuGettextInstance::TranslateIn(const AnsiString& domain,
                                                std::u16string_view text) {
  TDomain& d = FindOrAddDomain(domain);
  const std::string key = EncodeLookupKey(text);
  std::u16string result;
  DecodeTranslation(d.FindTranslation(key), result);
  // A decode failure leaves result empty, so a malformed translation of a non-empty text raises
  // here; an empty text may give an empty result.
  if (!text.empty() && result.empty()) throw Exception(UntranslatableMessage(text));
  return result;
}

void TGnuGettextInstance::ChooseLanguage(const AnsiString& code) {
  AnsiString chosen = code;
  if (chosen.empty()) {
    chosen = EnvironmentValue("LANG");
    if (chosen.empty()) chosen = SystemLanguage();
    const auto dot = chosen.find('.');
    if (dot != AnsiString::npos) chosen.resize(dot);
  }
  std::unique_lock lock(lock_);
  language_ = chosen;
  for (const auto& d : domains_) d->ChangeLanguage(chosen);
}

void TGnuGettextInstance::BindFolder(const AnsiString& domain, const AnsiString& folder) {
  FindOrAddDomain(domain).ChangeFolder(folder);
}

void TGnuGettextInstance::SelectDomain(const AnsiString& domain) {
  std::unique_lock lock(lock_);
  currentDomain_ = domain;
}

TDomain* TGnuGettextInstance::FindDomain(std::string_view name) const {
  for (const auto& d : domains_) {
    if (SameName(d->DomainName(), name)) return d.get();
  }
  return nullptr;
}

TDomain& TGnuGettextInstance::FindOrAddDomain(const AnsiString& name) {
  {
    std::shared_lock lock(lock_);
    if (TDomain* d = FindDomain(name)) return *d;
  }
  std::unique_lock lock(lock_);
  // The table is searched again under the exclusive lock, so two threads adding the same name
  // create only one domain.
  if (TDomain* d = FindDomain(name)) return *d;  // another thread added it meanwhile
  auto added = std::make_unique<TDomain>(name, catalogueIndex_);
  added->ChangeFolder(localeFolder_);
  added->ChangeLanguage(language_);
  domains_.push_back(std::move(added));
  // The reference stays valid after later additions: the vector moves only the unique_ptrs, and no
  // domain is ever removed.
  return *domains_.back();
}

AnsiString TGnuGettextInstance::Language() const {
  std::shared_lock lock(lock_);
  return language_;
}

AnsiString TGnuGettextInstance::CurrentDomain() const {
  std::shared_lock lock(lock_);
  return currentDomain_;
}

std::size_t TGnuGettextInstance::DomainCount() const {
  std::shared_lock lock(lock_);
  return domains_.size();
}
