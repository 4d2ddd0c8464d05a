/*
 * FoldName and SameName scan bytes the same way. A byte from 0x81 to 0xFE that has a byte after it
 * starts a double-byte character, and both of its bytes pass unchanged. Every other byte has a–z
 * folded to A–Z.
 */
#include "i18n/names.h"

namespace {
bool IsLead(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }
char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

AnsiString FoldName(std::string_view name) {
  AnsiString out(name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (IsLead(static_cast<unsigned char>(out[i])) && i + 1 < out.size()) {
      ++i;  // keep the double-byte character whole
      continue;
    }
    out[i] = FoldAscii(out[i]);
  }
  return out;
}

bool SameName(std::string_view a, std::string_view b) {
  // Folding never changes the length, so texts of different lengths never match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    if (IsLead(ca) && i + 1 < a.size()) {
      // Both texts must hold the same double-byte character here.
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}
