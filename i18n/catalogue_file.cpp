/*
 * Provides the layer's system services on POSIX. A whole file is mapped read-only with mmap, and
 * its descriptor stays in TMappedFile until ReleaseMappedFile unmaps the view and closes it. Files
 * are tested with stat, environment values are read with getenv, and errno values become text
 * through strerror_r.
 */
#include "i18n/catalogue_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

TMapResult MapWholeFile(const AnsiString& path, TMappedFile& file, AnsiString& reason) {
  // Resetting first guarantees an empty record on every failure path.
  file = TMappedFile();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return TMapResult::OpenFailed;
  struct stat info {};
  // An empty file would make mmap fail. A size above SIZE_MAX cannot be held in size_t on a 32-bit
  // build.
  if (::fstat(fd, &info) != 0 || info.st_size <= 0 ||
      static_cast<unsigned long long>(info.st_size) > SIZE_MAX) {
    ::close(fd);
    return TMapResult::MappingFailed;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  void* view = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    // errno is read before close, which could overwrite it.
    reason = SystemErrorText(errno);
    ::close(fd);
    return TMapResult::ViewFailed;
  }
  file.Data = static_cast<const unsigned char*>(view);
  file.Size = size;
  file.Handle = fd;
  return TMapResult::Mapped;
}

void ReleaseMappedFile(TMappedFile& file) {
  if (file.Data != nullptr) ::munmap(const_cast<unsigned char*>(file.Data), file.Size);
  if (file.Handle >= 0) ::close(file.Handle);
  // Resetting makes a second release do nothing.
  file = TMappedFile();
}

bool RegularFileExists(const AnsiString& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

AnsiString EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? AnsiString(value) : AnsiString();
}

AnsiString SystemErrorText(int errorNumber) {
  char buffer[2000];
  // The GNU strerror_r returns the text, which may or may not be the buffer.
  return AnsiString(::strerror_r(errorNumber, buffer, sizeof buffer));
}
