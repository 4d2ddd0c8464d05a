#include "support/programpath.h"

#include <unistd.h>

#include <vector>

AnsiString ProgramFilePath() {
  // readlink does not terminate and does not report truncation: grow until the link fits.
  for (std::size_t size = 256; size <= (1u << 20); size *= 2) {
    std::vector<char> buffer(size);
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return AnsiString();
    if (static_cast<std::size_t>(n) < buffer.size()) return AnsiString(buffer.data(), n);
  }
  return AnsiString();
}

AnsiString ProgramFolder() {
  const AnsiString path = ProgramFilePath();
  const auto slash = path.rfind('/');
  if (slash == AnsiString::npos) return AnsiString();
  return path.substr(0, slash + 1);
}
