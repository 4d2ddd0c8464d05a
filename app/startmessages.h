#pragma once
// Start-up and shutdown of the message texts shared by the window and ledsend: the translation
// layer, then the serial layer's message table.
//
// A catalogue that cannot be used (damaged, cut, or with translations that are not UTF-8) does not
// stop the program: the catalogue reader rejects it at its first use, which happens here, and the
// texts it would have translated stay untranslated. The reader's message is handed back so that
// the program reports it once.
#include "support/ansistring.h"

// Starts both; returns the error text of the first catalogue that cannot be used, or "" when every
// catalogue loaded (or there is none). Raises only what the start-up itself raises. programPath:
// as StartTranslation (empty: this program).
AnsiString StartMessages(const AnsiString& programPath = AnsiString());
// Stops both (in the reverse order).
void StopMessages();
