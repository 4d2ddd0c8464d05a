/*
 * Turns the check of a model file into what can be said about it. CheckModelFile runs
 * CheckReadableFile with the profile reader's size limit. ModelProblemText maps each problem to a
 * fixed English text that also serves as a catalogue identifier. ModelProblemDetail adds the
 * system's description of the error only when the file is unreadable and the check carries a
 * nonzero error number.
 */
#include "app/modelfile.h"

#include "support/profilereader.h"

namespace displaymodel {

TFileCheck CheckModelFile(const AnsiString& path) {
  return CheckReadableFile(path, ProfileMaxFileBytes);
}

const char* ModelProblemText(const TFileCheck& check) {
  switch (check.problem) {
    case TFileProblem::None:
      return "";
    case TFileProblem::EmptyName:
      return "the name is empty";
    case TFileProblem::Missing:
      return "does not exist";
    case TFileProblem::DanglingLink:
      return "is a symbolic link to a file that does not exist";
    case TFileProblem::LinkLoop:
      return "its symbolic links lead in a circle";
    case TFileProblem::NotFolder:
      return "a part of the path before the file name is not a folder";
    case TFileProblem::Folder:
      return "is a folder, not a file";
    case TFileProblem::Fifo:
      return "is a named pipe (FIFO), not a file";
    case TFileProblem::Device:
      return "is a device, not a file";
    case TFileProblem::Socket:
      return "is a socket, not a file";
    case TFileProblem::TooLarge:
      return "is larger than 16 MiB, the most a model file may have";
    case TFileProblem::Unreadable:
      return "cannot be read";
  }
  // A problem value outside the cases above gives "", the same as None.
  return "";
}

}  // namespace displaymodel

namespace displaymodel {

AnsiString ModelProblemDetail(const TFileCheck& check) {
  // An unreadable file whose error number is 0 gets "" instead of a system description.
  return check.problem == TFileProblem::Unreadable && check.error != 0
             ? ErrorNumberText(check.error)
             : AnsiString();
}

}  // namespace displaymodel
