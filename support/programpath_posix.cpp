// Where the running program lies, on Linux (support/programpath.h): /proc/self/exe resolved,
// and the user's data folder from the environment or the password database.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "support/programpath.h"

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

namespace {
AnsiString WithSlash(const AnsiString& folder) {
  return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

AnsiString HomeFolder() {
  const char* home = std::getenv("HOME");  // NOLINT(concurrency-mt-unsafe): no setenv runs
  if (home != nullptr && home[0] == '/') return home;
  passwd record{};
  passwd* entry = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &record, buffer, sizeof buffer, &entry) == 0 && entry != nullptr &&
      entry->pw_dir != nullptr && entry->pw_dir[0] == '/') {
    return entry->pw_dir;
  }
  return AnsiString();
}
}  // namespace

AnsiString UserDataFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");  // NOLINT(concurrency-mt-unsafe): no setenv runs
  if (data != nullptr && data[0] == '/') return WithSlash(data);
  const AnsiString home = HomeFolder();
  if (home.empty()) return AnsiString();
  return WithSlash(home) + ".local/share/";
}
