// The user's language on Linux: LC_ALL, else LC_MESSAGES, stands in for the user-default locale;
// there are no thread locale numbers, so the table of locale identifiers is reached only through
// LocaleIdLanguage (with none, the code is "C").
#include <cctype>

#include "i18n/catalogue_file.h"
#include "i18n/gnugettext.h"

namespace {
bool TwoLetters(const AnsiString& part) {
  return part.size() == 2 && std::isalpha(static_cast<unsigned char>(part[0])) &&
         std::isalpha(static_cast<unsigned char>(part[1]));
}

// The thread's locale identifier: none on Linux.
unsigned ThreadLocaleId() { return 0; }
}  // namespace

AnsiString SystemLanguage() {
  AnsiString locale = EnvironmentValue("LC_ALL");
  if (locale.empty()) locale = EnvironmentValue("LC_MESSAGES");
  // language[_COUNTRY][.charset][@modifier]
  const auto end = locale.find_first_of(".@");
  if (end != AnsiString::npos) locale.resize(end);
  const auto underscore = locale.find('_');
  if (underscore != AnsiString::npos) {
    const AnsiString language = locale.substr(0, underscore);
    const AnsiString country = locale.substr(underscore + 1);
    if (TwoLetters(language) && TwoLetters(country)) return language + "_" + country;
  }
  return LocaleIdLanguage(ThreadLocaleId());
}
