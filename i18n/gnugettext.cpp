// Process-wide state of the translation layer: start-up, shutdown, Translate, the resource-string
// chain and the resource-string loader.
//
// The resource-string redirection is a loader swap: StartTranslation installs LoadResourceText as
// the runtime's resource-string loader (support/resstrings.h) and StopTranslation puts the previous
// loader back. One lock, the string-domain guard, covers the list of string domains and the
// existence of the translator: lookups hold it shared, registration, start-up and shutdown hold it
// exclusively, so a lookup never meets a translator being destroyed.
#include "i18n/gnugettext.h"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "i18n/assembly.h"
#include "i18n/translator.h"
#include "i18n/utf8rules.h"
#include "support/codepage.h"
#include "support/programpath.h"

namespace {
struct TTranslationState {
  AnsiString ProgramPath;
  TAssemblyAnalyzer CatalogueIndex;
  std::vector<AnsiString> StringDomains{"default"};
  std::unique_ptr<TGnuGettextInstance> Translator;
  // String-table entries are loaded in the ANSI code page on this platform.
  bool WideResources = false;
  ResourceLoader PreviousLoader = nullptr;
};

std::shared_mutex g_stringDomainsGuard;
TTranslationState* g_state = nullptr;  // guarded by g_stringDomainsGuard
}  // namespace

void StartTranslation(const AnsiString& programPath) {
  std::unique_lock lock(g_stringDomainsGuard);
  if (g_state != nullptr) return;
  auto state = std::make_unique<TTranslationState>();
  if (programPath.empty()) {
    state->ProgramPath = ProgramFilePath();
    state->CatalogueIndex.ReadIndex(state->ProgramPath);
  } else {
    state->ProgramPath = programPath;
    state->CatalogueIndex.ReadIndexAt(programPath, FindIndexPosition(programPath));
  }
  state->Translator =
      std::make_unique<TGnuGettextInstance>(state->ProgramPath, &state->CatalogueIndex);
  state->PreviousLoader = SetResourceLoader(&LoadResourceText);
  g_state = state.release();
}

void StopTranslation() {
  std::unique_ptr<TTranslationState> state;
  {
    std::unique_lock lock(g_stringDomainsGuard);
    state.reset(g_state);
    g_state = nullptr;
  }
  if (!state) return;
  // The translator (and with it every catalogue) goes first; loads from here on are untranslated.
  state->Translator.reset();
  state->StringDomains.clear();
  SetResourceLoader(state->PreviousLoader);
}

bool TranslationRunning() {
  std::shared_lock lock(g_stringDomainsGuard);
  return g_state != nullptr;
}

TGnuGettextInstance* MainTranslator() {
  std::shared_lock lock(g_stringDomainsGuard);
  return g_state != nullptr ? g_state->Translator.get() : nullptr;
}

std::u16string Translate(const std::u16string& text) {
  std::shared_lock lock(g_stringDomainsGuard);
  if (g_state == nullptr) return text;
  TGnuGettextInstance& translator = *g_state->Translator;
  return translator.TranslateIn(translator.CurrentDomain(), text);
}

void RegisterStringDomain(const AnsiString& name) {
  std::unique_lock lock(g_stringDomainsGuard);
  if (g_state != nullptr) g_state->StringDomains.push_back(name);
}

void LoadStringDomainCatalogues() {
  std::shared_lock lock(g_stringDomainsGuard);
  if (g_state == nullptr) return;
  // The empty text looks up the catalogue's header entry: it loads the catalogue and never fails
  // for want of a translation.
  for (const AnsiString& domain : g_state->StringDomains) {
    (void)g_state->Translator->TranslateIn(domain, std::u16string());
  }
}

std::u16string TranslateResourceText(const std::u16string& text) {
  std::shared_lock lock(g_stringDomainsGuard);
  if (g_state == nullptr) return text;  // not started, or shutdown has begun
  for (const AnsiString& domain : g_state->StringDomains) {
    std::u16string translated = g_state->Translator->TranslateIn(domain, text);
    if (translated != text) return translated;
  }
  return text;
}

AnsiString LoadResourceText(const ResourceString* ref) {
  if (ref == nullptr || ref->Stored == nullptr) return AnsiString();
  // Entry numbers from 65536 up are addresses of texts, numbers below select the string table;
  // both lead to the stored text here, loaded in the ANSI code page (WideResources is false).
  const std::u16string loaded = GbkToUtf16(ref->Stored);
  return Utf16ToGbk(TranslateResourceText(loaded));
}
