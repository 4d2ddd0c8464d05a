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

AnsiString LocaleIdLanguage(unsigned localeId) {
  struct Entry {
    unsigned Id;
    const char* Code;
  };
  static constexpr Entry kTable[] = {
      {1030, "da_DK"}, {1031, "de_DE"}, {1032, "gr_GR"}, {1033, "en_US"}, {1034, "es_ES"},
      {1035, "fi_FI"}, {1036, "fr_FR"}, {1039, "is_IS"}, {1040, "it_IT"}, {1042, "ko_KO"},
      {1043, "nl_NL"}, {1044, "no_NO"}, {1045, "pl_PL"}, {1046, "pt_BR"}, {1049, "ru_RU"},
      {1053, "sv_SE"}, {2057, "en_UK"}, {2060, "fr_BE"}, {2067, "nl_BE"}, {2068, "nn_NO"},
      {2070, "pt_PT"}, {2077, "fi_SE"}, {3082, "es_ES"}, {3084, "fr_CA"}, {4103, "de_LU"}};
  for (const Entry& e : kTable) {
    if (e.Id == localeId) return e.Code;
  }
  return "C";
}
