#include "app/startmessages.h"

#include "i18n/gnugettext.h"
#include "serial/porterrors.h"
#include "support/exceptions.h"

AnsiString StartMessages(const AnsiString& programPath) {
  StartTranslation(programPath);
  AnsiString problem;
  // Each failing catalogue is rejected at its first failure; the next attempt goes on without it.
  // The domains are "default" and "cport": three attempts are enough for both to fail.
  for (int attempt = 0; attempt < 3; ++attempt) {
    try {
      InitPortErrorMessages();
      LoadStringDomainCatalogues();
      return problem;
    } catch (const Exception& e) {
      if (problem.empty()) problem = e.Message;
    }
  }
  // A catalogue whose translations fail at every lookup (not UTF-8): go on without any.
  FinalizePortErrorMessages();
  StopTranslation();
  InitPortErrorMessages();
  return problem;
}

void StopMessages() {
  FinalizePortErrorMessages();
  StopTranslation();
}
