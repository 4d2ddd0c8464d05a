#include "app/apptext.h"

#include <string>
#include <string_view>

#include "i18n/gnugettext.h"
#include "i18n/utf8rules.h"
#include "support/codepage.h"

AnsiString AppText(const char* msgid) {
  const std::string_view id(msgid);
  std::u16string source;
  if (!DecodeTranslation(id, source)) return Utf8ToGbk(std::string(id));
  try {
    return Utf16ToGbk(Translate(source));
  } catch (...) {
    // A catalogue that cannot give this text: the operator still gets the untranslated one.
    return Utf16ToGbk(source);
  }
}

AnsiString AppTextF(const char* msgid, std::initializer_list<AnsiString> args) {
  const AnsiString format = AppText(msgid);
  AnsiString result;
  result.reserve(format.size());
  const AnsiString* next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    // GBK second bytes lie at 0x40 and above: a "%" is always a character of its own.
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == '%') {
        result += '%';
        ++i;
        continue;
      }
      if (format[i + 1] == 's' && next != args.end()) {
        result += *next++;
        ++i;
        continue;
      }
    }
    result += format[i];
  }
  return result;
}
