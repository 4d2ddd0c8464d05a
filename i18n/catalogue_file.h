#pragma once
// The few operating-system services of the translation layer: read-only mapping of a whole
// catalogue file, the existence test for a file, environment variables and the system's text for
// an error number. Every platform call of the layer lives behind this header.
#include <cstddef>

#include "support/ansistring.h"

// A whole file mapped read-only. Empty (Data == nullptr) when nothing is mapped.
struct TMappedFile {
  const unsigned char* Data = nullptr;
  std::size_t Size = 0;
  int Handle = -1;  // the open file, kept until the view is released
};

enum class TMapResult {
  Mapped,         // file opened and mapped whole
  OpenFailed,     // the file cannot be opened for reading
  MappingFailed,  // its size cannot be read, or it is empty (an empty file cannot be mapped)
  ViewFailed,     // the mapping call itself failed; the reason holds the system's text
};

// Opens path for reading and maps the whole file read-only. On failure nothing stays open and
// reason (only for ViewFailed) holds the system's message for the error.
TMapResult MapWholeFile(const AnsiString& path, TMappedFile& file, AnsiString& reason);

// Releases the view and closes the file; the record becomes empty. Harmless on an empty record.
void ReleaseMappedFile(TMappedFile& file);

// True exactly when path names an existing regular file (a folder does not count).
bool RegularFileExists(const AnsiString& path);

// The value of an environment variable; absent and empty both give "".
AnsiString EnvironmentValue(const char* name);

// The system's message text for an error number.
AnsiString SystemErrorText(int errorNumber);
