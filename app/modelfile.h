#pragma once
// The check of a display model file before it is used. A model is read through the profile reader,
// which takes a file it cannot read as an empty one and reads at most ProfileMaxFileBytes: a
// model that is not a readable regular file within that size would silently give the defaults (or
// a cut file), so it is refused and the reason is said instead.
#include "support/ansistring.h"
#include "support/readablefile.h"

namespace displaymodel {

// Looks at the model file at path (see CheckReadableFile); the size limit is the reader's.
TFileCheck CheckModelFile(const AnsiString& path);

// What is wrong with a model file, in English ("is a folder", "is larger than 16 MiB, the most a
// model file may have", "cannot be read", ...); "" for TFileProblem::None. Each text is a
// message identifier of the catalogues, so the window shows it translated (AppText).
const char* ModelProblemText(const TFileCheck& check);
// The system's description of the error behind "cannot be read" ("Permission denied"), or "".
AnsiString ModelProblemDetail(const TFileCheck& check);

}  // namespace displaymodel
