// The user's language on Windows: the user-default locale name ("zh-CN" becomes "zh_CN") when
// its language and country are two letters each, else the thread's locale identifier through
// the table of LocaleIdLanguage. LANG, when set, comes first (translator.cpp), as on Linux.
#include <windows.h>

#include <cwctype>

#include "i18n/gnugettext.h"

namespace {
bool TwoLetters(const wchar_t* part) {
  return std::iswalpha(part[0]) && std::iswalpha(part[1]) && part[0] < 0x80 && part[1] < 0x80;
}
}  // namespace

AnsiString SystemLanguage() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const int n = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
  // language-COUNTRY, nothing more ("zh-Hans-CN" and "sr-Latn-RS" fall to the identifier).
  if (n == 6 && name[2] == L'-' && TwoLetters(name) && TwoLetters(name + 3)) {
    AnsiString code;
    for (int i = 0; i < 5; ++i) code.push_back(i == 2 ? '_' : static_cast<char>(name[i]));
    return code;
  }
  return LocaleIdLanguage(static_cast<unsigned>(GetThreadLocale()));
}
