// The portable part of port discovery (app/ports.h): the system's names (app/ports_backend.h) in
// the list's order. COM ports come first by number (COM2 before COM10), every other name after
// them in the case-insensitive locale order of the string list; a name found twice is listed once.
#include "app/ports.h"

#include <algorithm>
#include <vector>

#include "app/ports_backend.h"
#include "support/codepage.h"
#include "support/stringlist.h"

namespace {

// The number of "COMn" (letter case ignored), or 0 for any other name.
unsigned long ComNumber(const AnsiString& name) {
  if (name.size() < 4 || UpperCodePage(name.substr(0, 3)) != "COM") return 0;
  unsigned long number = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || number > 100000) return 0;
    number = number * 10 + static_cast<unsigned long>(name[i] - '0');
  }
  return number;
}

}  // namespace

void enumports(TStringList& list) { EnumPortsIn(CurrentPortRoots(), list); }

void EnumPortsIn(const TPortRoots& roots, TStringList& list) {
  std::vector<AnsiString> names = SystemPortNames(roots);
  std::sort(names.begin(), names.end(), [](const AnsiString& a, const AnsiString& b) {
    const unsigned long na = ComNumber(a), nb = ComNumber(b);
    if ((na != 0) != (nb != 0)) return na != 0;
    if (na != nb) return na < nb;
    return CompareTextLocale(a, b) < 0;
  });
  names.erase(std::unique(names.begin(), names.end()), names.end());
  list.ClearItems();
  for (const AnsiString& name : names) list.AddItem(name);
}
