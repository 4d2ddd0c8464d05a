#pragma once
// Whether a path names a file that can be read whole: the check that is made before a file is
// used, so that a fault of the path is reported as what it is rather than read as an empty file.
#include <cstdint>

#include "support/ansistring.h"

enum class TFileProblem {
  None,          // a regular file that opens for reading and is not larger than the limit
  EmptyName,     // the path is empty
  Missing,       // nothing by that name
  DanglingLink,  // a symbolic link to something that does not exist
  LinkLoop,      // symbolic links that lead in a circle (or too deep)
  NotFolder,     // a part of the path before the last is not a folder
  Folder,        // a folder
  Fifo,          // a named pipe
  Device,        // a device
  Socket,        // a socket
  TooLarge,      // a regular file larger than the limit
  Unreadable,    // exists but cannot be opened for reading (permissions, I/O errors, a zero byte)
};

struct TFileCheck {
  TFileProblem problem = TFileProblem::None;
  int error = 0;  // the system's error number for Missing, DanglingLink, LinkLoop, NotFolder,
                  // Unreadable
  std::uint64_t size = 0;  // the file's size when it is a regular file
};

// Looks at path without reading it: a FIFO or a device is never opened (so nothing blocks), a
// regular file is opened for reading and closed again. Changes nothing.
TFileCheck CheckReadableFile(const AnsiString& path, std::uint64_t maxBytes);

// The system's description of an error number ("Permission denied"), thread-safe.
AnsiString ErrorNumberText(int error);
