/*
 * Turns an escaped exception into a message box. ShowError rethrows it once so that EAbort is
 * dropped silently, then TextOfError rethrows it again to pick the message by type. The box title
 * comes from the running program's file name through TitleOfProgram.
 */
#include "app/window/errordisplay.h"

#include "app/uihooks.h"
#include "support/codepage.h"
#include "support/exceptions.h"
#include "support/programpath.h"

namespace errordisplay {

AnsiString TitleOfProgram(const AnsiString& programPath) {
  const std::size_t slash = programPath.rfind('/');
  AnsiString name = slash == AnsiString::npos ? programPath : programPath.substr(slash + 1);
  const std::size_t dot = name.find('.');
  // The name is cut at its first dot, so "a.b.c" gives "a".
  if (dot != AnsiString::npos) name.resize(dot);
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // Second bytes of double-byte characters are skipped so that a byte in the 'A'..'Z' range
    // inside one is left alone; index 0 is never lowered.
    if (IsSecondByte(name, i)) continue;
    if (i > 0 && c >= 'A' && c <= 'Z') name[i] = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

AnsiString ApplicationTitle() { return TitleOfProgram(ProgramFilePath()); }

AnsiString TextOfError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return ErrorDisplayText(e.Message);
  } catch (const std::exception& e) {
    return ErrorDisplayText(e.what());
  } catch (...) {
    return ErrorDisplayText("Unknown error");
  }
}

void ShowError(const std::exception_ptr& error) noexcept {
  if (!error) return;
  try {
    try {
      std::rethrow_exception(error);
    } catch (const EAbort&) {
      return;
    } catch (...) {
    }
    uihooks::ShowMessageBox(ApplicationTitle(), TextOfError(error));
  } catch (...) {
    // The display itself failed (for example out of memory): nothing more can be shown.
  }
}

}  // namespace errordisplay
