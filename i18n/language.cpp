// The table of locale identifiers and their language codes. The user's language itself is the
// system's: language_posix.cpp (Linux), language_win32.cpp (Windows).
#include "i18n/gnugettext.h"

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
