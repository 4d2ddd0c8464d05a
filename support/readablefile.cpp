/*
 * Sorts a path into one of the TFileProblem cases before it is read. An empty path or one holding
 * a zero byte is rejected without a system call. A failed stat() is classified from its errno, and
 * a successful one by file type. Only a regular file within maxBytes is opened, then closed at
 * once, to prove it can be read. ErrorNumberText turns the error number kept in the result into
 * text.
 */
#include "support/readablefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/posixcompat.h"

TFileCheck CheckReadableFile(const AnsiString& path, std::uint64_t maxBytes) {
  TFileCheck check;
  if (path.empty()) {
    check.problem = TFileProblem::EmptyName;
    return check;
  }
  // A zero byte would end the C string early, so stat() would look at a shorter path; such a path
  // is reported as Unreadable with EINVAL instead.
  if (path.find('\0') != AnsiString::npos) {
    check.problem = TFileProblem::Unreadable;
    check.error = EINVAL;
    return check;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    check.error = errno;
    check.problem = check.error == ELOOP     ? TFileProblem::LinkLoop
                    : check.error == ENOTDIR ? TFileProblem::NotFolder
                    : check.error == ENOENT  ? TFileProblem::Missing
                                             : TFileProblem::Unreadable;
#ifndef _WIN32  // Windows' C library has no symbolic links to look at
    // ENOENT also comes from a symbolic link whose target is gone; lstat() examines the link
    // itself to tell that case from a plain missing name.
    struct stat link {};
    if (check.problem == TFileProblem::Missing && lstat(path.c_str(), &link) == 0 &&
        S_ISLNK(link.st_mode)) {
      check.problem = TFileProblem::DanglingLink;
    }
#endif
    return check;
  }
  if (S_ISDIR(st.st_mode)) {
    check.problem = TFileProblem::Folder;
  } else if (S_ISFIFO(st.st_mode)) {
    check.problem = TFileProblem::Fifo;
  } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
    check.problem = TFileProblem::Device;
  } else if (S_ISSOCK(st.st_mode)) {
    check.problem = TFileProblem::Socket;
  } else {
    check.size = static_cast<std::uint64_t>(st.st_size);
    // The size test comes before open(), so a file over the limit is reported as TooLarge without
    // ever being opened.
    if (check.size > maxBytes) {
      check.problem = TFileProblem::TooLarge;
      return check;
    }
    const int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      check.error = errno;
      check.problem = TFileProblem::Unreadable;
    } else {
      close(fd);
    }
  }
  return check;
}

AnsiString ErrorNumberText(int error) { return posixcompat::ErrorText(error); }
