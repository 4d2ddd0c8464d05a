// The portable part of support/programpath.h: the program's folder is its file's path up to the
// last "/" (the backends, programpath_posix.cpp and programpath_win32.cpp, give "/" on both).
#include "support/programpath.h"

AnsiString ProgramFolder() {
  const AnsiString path = ProgramFilePath();
  const auto slash = path.rfind('/');
  if (slash == AnsiString::npos) return AnsiString();
  return path.substr(0, slash + 1);
}
