#pragma once
// The application's own texts in the operator's language.
//
// How it works: every text the window and its message boxes show is written in the source as its
// message identifier (UTF-8, the untranslated text) and passed through AppText, which looks it up
// in the domain "default" of the translation layer (i18n/gnugettext.h) and returns the GBK bytes
// the window and the interpreter work with. Without a catalogue for the language (LANG=C), or
// before the layer starts, the identifier itself comes back, so the untranslated window shows the
// English texts written in the source. Texts with a variable part are one identifier with "%s"
// places (AppTextF), so that a catalogue can move the variable part.
//
// Nothing here raises: a translation the catalogue cannot give (a damaged catalogue, a translation
// that is not UTF-8) falls back to the identifier, so a bad catalogue never costs the operator a
// window or a message. The identifiers are collected by xgettext with the keywords AppText and
// AppTextF (tests/app/catalogue_coverage_test.cpp checks that both catalogues cover them).
#include <initializer_list>

#include "support/ansistring.h"

// The translation of msgid (UTF-8), as GBK bytes.
AnsiString AppText(const char* msgid);

// AppText(msgid) with its "%s" places filled, in order, by args (GBK bytes, inserted unchanged).
// Places beyond the arguments stay "%s"; "%%" stands for one "%".
AnsiString AppTextF(const char* msgid, std::initializer_list<AnsiString> args);
