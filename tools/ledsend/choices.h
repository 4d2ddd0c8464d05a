#pragma once
// What ledsend's options choose, each checked before anything is sent: the model, the command, the
// rule for the answers, the port and its settings, and the rows.
//
// How it works: each choice follows the window's rules where the window has one (the first usable
// model, the model's first list entries, Default1..4 cut to Width) and the options where they are
// given. A choice that cannot be made is told on standard error (a usage error, or the window's
// message box as a line through uihooks) and its function returns the exit status to end with;
// nothing else changes then.
#include <optional>
#include <string>

#include "app/portopener.h"
#include "app/replyrule.h"
#include "support/ansistring.h"
#include "tools/ledsend/cliobserver.h"
#include "tools/ledsend/options.h"

namespace ledsend {

// A usage error for the first text of the command line that cannot reach the display as given.
std::optional<int> RefuseUnsendableArguments(const TOptions& options);

// -m, a bare name of a model beside the program or the user's own, or the first usable model.
// A model file that cannot be read whole is refused.
std::optional<int> ChooseModel(const TOptions& options, AnsiString& model);

struct TChosenCommand {
  AnsiString Command;                   // empty for the demonstration
  std::string Name = "'Send Content'";  // how messages name it
};
// The literal (-e), the custom command (-c), the demonstration (--demo, whose steps are read once
// here so that one too long for the read is refused before anything is written) or BtnSndCmd.
std::optional<int> ChooseCommand(const TOptions& options, const AnsiString& model,
                                 TChosenCommand& chosen);

// The reply rule of a real send: the model's [Reply], with the command line's changes. Empty
// rule: nothing is awaited. A section that cannot be read or a pattern that cannot be parsed is a
// usage error, and so is --timeout or --echo without any pattern to judge by.
std::optional<int> ChooseReplyRule(const TOptions& options, const AnsiString& model,
                                   std::optional<TReplyRule>& rule);

// -p, or the only port there is (several: refused, and listed).
std::optional<int> ChoosePortName(const TOptions& options, AnsiString& port);
// The options' line settings, else the model's first list entries; the model's modem lines.
TPortSettingTexts ChoosePortSettings(const TOptions& options, const AnsiString& model);

// The options' row texts (a warning for one longer than the width), else the model's Default1..4,
// each cut to the width.
void ChooseRows(const TOptions& options, const AnsiString& model, int width, TCliRows& rows);

}  // namespace ledsend
