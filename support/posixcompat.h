#pragma once
// The few POSIX names that the portable file code uses and the Windows C runtime (MinGW-w64) lacks
// or spells differently. On Linux everything here is the system's own; on Windows the open flags
// that have no meaning there are 0, there are no sockets or symbolic links to find in a mode, file
// times carry whole seconds, and the error text comes from strerror_s.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <string_view>

#include "support/ansistring.h"

#ifdef _WIN32
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef S_ISSOCK
#define S_ISSOCK(mode) 0
#endif
#ifndef ELOOP
#define ELOOP 114
#endif
#endif

namespace posixcompat {

// The last modification and the last status change of a file.
inline timespec ModifiedTime(const struct stat& st) {
#ifdef _WIN32
  return timespec{st.st_mtime, 0};
#else
  return st.st_mtim;
#endif
}
inline timespec ChangedTime(const struct stat& st) {
#ifdef _WIN32
  return timespec{st.st_ctime, 0};
#else
  return st.st_ctim;
#endif
}

// The first occurrence of a byte pattern, or nullptr: memmem where the C library has it (linear
// time), else the Boyer-Moore search of the standard library.
inline const void* FindBytes(const void* haystack, std::size_t size, const void* needle,
                             std::size_t length) {
#ifdef _WIN32
  const auto* begin = static_cast<const char*>(haystack);
  const auto* pattern = static_cast<const char*>(needle);
  if (length == 0) return haystack;
  const char* hit = std::search(begin, begin + size,
                                std::boyer_moore_searcher<const char*>(pattern, pattern + length));
  return hit == begin + size ? nullptr : hit;
#else
  return memmem(haystack, size, needle, length);
#endif
}

// The C runtime's text for an error number, thread-safe.
inline AnsiString ErrorText(int error) {
  char buffer[256];
#ifdef _WIN32
  if (strerror_s(buffer, sizeof buffer, error) != 0) return AnsiString("Unknown error");
  return AnsiString(buffer);
#else
  // The GNU strerror_r returns the text, which may or may not be the buffer.
  return AnsiString(::strerror_r(error, buffer, sizeof buffer));
#endif
}

}  // namespace posixcompat
