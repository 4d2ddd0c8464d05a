#include "support/inifile.h"

#include <array>
#include <cstring>

#include "support/profilereader.h"
#include "support/textrules.h"

std::int32_t TCustomIniFile::ReadNumber(const AnsiString& section, const AnsiString& key,
                                        std::int32_t fallback) const {
  AnsiString text = ReadText(section, key, AnsiString());
  // "0x1F" becomes "$1F", the integer scan's own hexadecimal prefix. The scan takes "0x" as well,
  // so this changes no result; it is kept so that both spellings go the same way.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.replace(0, 2, "$");
  }
  return TextToIntOr(text, fallback);
}

// Each kind of profile file flushes in its own destructor: a base destructor cannot dispatch.
TIniFile::~TIniFile() { TIniFile::FlushProfile(); }

AnsiString TIniFile::ReadText(const AnsiString& section, const AnsiString& key,
                              const AnsiString& fallback) const {
  std::array<char, kValueBufferSize> buffer;
  const std::size_t count =
      ProfileReadValue(FileName(), section, key, fallback, buffer.data(), buffer.size());
  return AnsiString(buffer.data(), count);
}

void TIniFile::ReadKeys(const AnsiString& section, TStringList& list) const {
  list.ClearItems();
  std::array<char, kKeyBufferSize> buffer;
  const std::size_t count = ProfileReadKeyNames(FileName(), section, buffer.data(), buffer.size());
  if (count == 0) return;
  // Each name runs to its zero byte; an empty name ends the list.
  const char* name = buffer.data();
  while (*name != '\0') {
    const std::size_t length = std::strlen(name);
    list.AddItem(AnsiString(name, length));
    name += length + 1;
  }
}

void TIniFile::FlushProfile() {}
