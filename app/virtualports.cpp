// The virtual ports folder: where the virtual display and other programs publish pseudo-terminals
// as symbolic links for port discovery.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "app/ports.h"
#include "support/paths.h"

AnsiString VirtualPortsFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return AnsiString(runtime) + "/ledtest/ports";
  return "/tmp/ledtest-" + std::to_string(getuid()) + "/ports";
}

bool EnsureVirtualPortsFolder() {
  const AnsiString folder = VirtualPortsFolder();
  // Create each missing level; the levels we create are private to the user.
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const AnsiString level = folder.substr(0, slash);
    if (mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == AnsiString::npos) break;
  }
  return FolderExists(folder);
}
