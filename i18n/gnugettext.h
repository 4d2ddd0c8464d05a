#pragma once
// Message translation: the program's texts pass through GNU gettext message catalogues (.mo files)
// in the user's language.
//
// How it works: StartTranslation() records the program's path, reads the index of catalogues
// embedded in the program file, chooses the language (LANG, else LC_ALL / LC_MESSAGES, else "C"),
// creates the one translator with the domain "default" bound to the folder "locale" beside the
// program, and installs LoadResourceText as the runtime's resource-string loader, so that every
// runtime message read through LoadResString() comes back translated. Each text domain maps its
// catalogue read-only on the first lookup and searches it in place. StopTranslation() releases the
// catalogues and puts the previous resource-string loader back.
//
// Texts at this interface are UTF-16; catalogues hold UTF-8. Lookups may come from any thread.
// Before StartTranslation and after StopTranslation every text comes back unchanged.
#include <string>
#include <string_view>

#include "support/ansistring.h"
#include "support/resstrings.h"

// Starts the layer. Call once, first thing in main(), before the serial layer's start-up and before
// any other thread exists. programPath names the program file; empty means the running program
// (/proc/self/exe). A given path is how tests point the layer at a fixture program folder: its
// catalogues are looked for in <folder of programPath>/locale, and its embedded index is found by
// searching that file for the index marker. Calling it while the layer runs does nothing.
void StartTranslation(const AnsiString& programPath = AnsiString());

// Stops the layer: releases every catalogue and restores the resource-string loader that was in
// place before StartTranslation. Call once at program exit, after the window and the threads that
// may translate are gone. Harmless when the layer is not running.
void StopTranslation();

// True between StartTranslation and StopTranslation.
bool TranslationRunning();

// The translation of text in the domain "default". Without a catalogue (or before start-up) the
// text comes back with the line-end rule applied: CR LF stays, a lone LF becomes CR LF, a lone CR
// is removed. Raises Exception "Error: Could not translate %s. Probably because the mo file doesn't
// contain utf-8 encoded translations." when the catalogue's translation is not UTF-8 (or is empty
// for a non-empty text), and the catalogue errors of TDomain when the catalogue cannot be loaded.
std::u16string Translate(const std::u16string& text);

// Appends a domain to the domains searched for resource strings ("default" comes first). A name
// may be registered twice. Does nothing while the layer is not running.
void RegisterStringDomain(const AnsiString& name);

// Loads the catalogue of every domain searched for resource strings now, so that one that cannot
// be used fails here rather than at some later lookup. Raises the catalogue error of the first
// that fails; that catalogue is then rejected (its lookups give the untranslated text), so a
// second call goes on to the next. Does nothing while the layer is not running.
void LoadStringDomainCatalogues();

// The resource-string chain: the first translation in the registered domains, in order, that
// differs from text; text itself when none does or when the layer is not running.
std::u16string TranslateResourceText(const std::u16string& text);

// The resource-string loader installed by StartTranslation: the stored text (GBK) converted to
// UTF-16, passed through TranslateResourceText, converted back to GBK. Null reference: "".
AnsiString LoadResourceText(const ResourceString* ref);

// The user's locale as a language code: LC_ALL, else LC_MESSAGES, as language_COUNTRY when both
// parts are two letters (zh_CN.UTF-8 gives zh_CN); otherwise "C". LANG is not consulted here.
AnsiString SystemLanguage();

// The language code of a Windows locale identifier, by the fixed table of the catalogue folders
// ("gr_GR" for 1032, "en_UK" for 2057, ...); "C" for every identifier not in the table.
AnsiString LocaleIdLanguage(unsigned localeId);

class TGnuGettextInstance;

// The one translator of the program while the layer runs, or nullptr. Its pointer stays valid
// until StopTranslation.
TGnuGettextInstance* MainTranslator();
