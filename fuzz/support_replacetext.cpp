// Any bytes as ReplaceText's flags, old and new patterns and text. Checks the result against the
// replacement rule written plainly (string copies cut from the front, the double-byte search by the
// backward odd-run count at every candidate), so the fast single-pass version must agree with it
// byte for byte; ASan watches that no flag combination reads outside the inputs, which are copied
// into buffers of their exact size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "support/textrules.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Lead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

bool SecondByte(const std::string& s, std::size_t i) {
  std::size_t run = 0;
  while (i > run && Lead(static_cast<unsigned char>(s[i - run - 1]))) ++run;
  return run % 2 == 1;
}

std::string Upper(const std::string& s) {
  std::string out = s;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (SecondByte(out, i)) continue;  // a double-byte character is upper-cased as one unit
    if (out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 0x20);
  }
  return out;
}

// 1-based position of the double-byte search, 0 when none.
std::size_t Search(const std::string& search, const std::string& pattern) {
  const std::string s = search.substr(0, search.find('\0'));
  const std::string p = pattern.substr(0, pattern.find('\0'));
  if (s.empty() || p.empty()) return 0;
  for (std::size_t from = 0;;) {
    const std::size_t at = s.find(p, from);
    if (at == std::string::npos) return 0;
    if (!SecondByte(s, at)) return at + 1;
    from = at + 1;
  }
}

std::string Reference(const std::string& text, const std::string& oldP, const std::string& newP,
                      unsigned flags) {
  std::string search = (flags & rfIgnoreCase) ? Upper(text) : text;
  const std::string pattern = (flags & rfIgnoreCase) ? Upper(oldP) : oldP;
  std::string rest = text, result;
  while (!search.empty()) {
    const std::size_t i = Search(search, pattern);
    if (i == 0) {
      result += rest;
      break;
    }
    result += rest.substr(0, i - 1) + newP;
    rest.erase(0, std::min(i - 1 + oldP.size(), rest.size()));
    search.erase(0, std::min(i - 1 + pattern.size(), search.size()));
    if (!(flags & rfReplaceAll)) {
      result += rest;
      break;
    }
  }
  return result;
}

// A copy in a heap block of exactly its size, so that ASan sees a read past the end.
std::string Exact(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<char[]> block(new char[size]);
  if (size) std::memcpy(block.get(), data, size);
  return std::string(block.get(), size);
}

}  // namespace

// Layout: flags (low two bits), length of old (mod 8), length of new (mod 8), old, new, text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const unsigned flags = data[0] & 3u;
  std::size_t oldLength = data[1] % 8, newLength = data[2] % 8;
  data += 3;
  size -= 3;
  oldLength = std::min(oldLength, size);
  const std::string oldP = Exact(data, oldLength);
  data += oldLength;
  size -= oldLength;
  newLength = std::min(newLength, size);
  const std::string newP = Exact(data, newLength);
  const std::string text = Exact(data + newLength, size - newLength);

  const std::string result = ReplaceText(text, oldP, newP, flags);
  Check(result == Reference(text, oldP, newP, flags));
  // Invariants that hold whatever the reference says.
  if (oldP.empty() || oldP[0] == '\0') Check(result == text);
  if (!(flags & rfReplaceAll)) Check(result.size() <= text.size() + newP.size());
  return 0;
}
