/*
 * Turns parsed options and the model file into what a send needs, each step returning an exit
 * status when it cannot choose and nullopt when it has. ChooseModel settles the model that
 * ChooseCommand, ChooseReplyRule, ChoosePortSettings and ChooseRows then read, while
 * RefuseUnsendableArguments looks only at the options. Terminal texts are turned into code-page
 * text with FromTerminal, and failures are told either as usage lines through Usage or as the
 * window's message boxes through uihooks.
 */
#include "tools/ledsend/choices.h"

#include <string>
#include <vector>

#include "app/displaymodel.h"
#include "app/modelfile.h"
#include "app/modelfolders.h"
#include "app/ports.h"
#include "app/uihooks.h"
#include "support/paths.h"
#include "support/stringlist.h"
#include "support/textrules.h"
#include "tools/ledsend/argtext.h"
#include "tools/ledsend/listings.h"
#include "tools/ledsend/terminal.h"

namespace ledsend {

namespace {

// The first entry of a model list value as SplitList splits it, or empty when the list has none.
AnsiString FirstItem(const AnsiString& list) {
  TStringList items;
  displaymodel::SplitList(list, items);
  return items.Count() > 0 ? items.Item(0) : AnsiString();
}

// Both sides are compared after UpperAscii, so "clear" finds a key written "Clear".
bool HasKey(const TStringList& keys, const AnsiString& key) {
  const AnsiString wanted = UpperAscii(key);
  for (const AnsiString& k : keys.Items()) {
    if (UpperAscii(k) == wanted) return true;
  }
  return false;
}

}  // namespace

std::optional<int> RefuseUnsendableArguments(const TOptions& options) {
  // check gives nullopt for an absent option or a text that converts whole, else the Usage status
  // carrying the reason.
  const auto check = [](const std::optional<std::string>& text,
                        const std::string& what) -> std::optional<int> {
    if (!text) return std::nullopt;
    const std::string why = RefusedInArgument(*text, TerminalIsGbk());
    if (why.empty()) return std::nullopt;
    return Usage(what + ": " + why + "; the display cannot show it");
  };
  // Rows 1 to 4 are checked first, then the command, then the custom key; only the first refused
  // text is reported.
  for (int row = 1; row <= 4; ++row) {
    if (auto refused = check(options.rows[row - 1], "row " + std::to_string(row) + " text")) {
      return refused;
    }
  }
  if (auto refused = check(options.command, "command")) return refused;
  return check(options.custom, "custom key");
}

std::optional<int> ChooseModel(const TOptions& options, AnsiString& model) {
  model = options.model;
  if (model.empty()) {
    TStringList models;
    displaymodel::FindUsableModels(displaymodel::ModelFolders(), models);
    // With no usable model in any folder, the window's message box is shown and the exit is a
    // usage status.
    if (models.Count() == 0) {
      uihooks::ShowMessageBox("ERROR", "Configuration file not found!");
      return kUsage;
    }
    // The first usable model is taken, as the window does.
    model = models.Item(0);
  } else if (!EntryExists(model)) {
    // A bare file name may also name one of the models beside the program or the user's own.
    const AnsiString found = displaymodel::FindModelByName(model, displaymodel::ModelFolders());
    // When nothing is found, model keeps the given text and the file check below reports the
    // problem.
    if (!found.empty()) model = found;
  }
  // Every path, an explicit -m included, passes this check, so an unreadable model file is refused
  // here.
  const TFileCheck check = displaymodel::CheckModelFile(model);
  if (check.problem != TFileProblem::None) {
    const AnsiString detail = displaymodel::ModelProblemDetail(check);
    return Usage("model file " + model + ": " + std::string(displaymodel::ModelProblemText(check)) +
                 (detail.empty() ? "" : ": " + detail));
  }
  return std::nullopt;
}

std::optional<int> ChooseCommand(const TOptions& options, const AnsiString& model,
                                 TChosenCommand& chosen) {
  AnsiString& command = chosen.Command;
  std::string& commandName = chosen.Name;
  TStringList demoKeys;
  // The literal command wins over a custom key, which wins over the demonstration; with none of
  // them the model's send command is used.
  if (options.command) {
    command = FromTerminal(*options.command);
    commandName = "the command";
  } else if (options.custom) {
    // The name is set before the lookup, so both the usage message and later answer messages quote
    // the key as the user typed it.
    commandName = "custom command '" + *options.custom + "'";
    const AnsiString key = FromTerminal(*options.custom);
    TStringList keys;
    displaymodel::ReadCustomKeys(model, keys);
    // A key missing from the model's list is a usage error rather than an empty command.
    if (!HasKey(keys, key)) return Usage("no custom command '" + *options.custom + "' in " + model);
    command = displaymodel::ReadCustomCommand(model, key);
  } else if (options.demoPasses) {
    displaymodel::ReadDemoKeys(model, demoKeys);
    // A step that fills the read is refused here, before anything is written.
    for (const AnsiString& key : demoKeys.Items()) (void)displaymodel::ReadDemoCommand(model, key);
    // Command stays empty for the demonstration; a model with no demo steps ends with kFailed
    // after the message box.
    if (demoKeys.Count() == 0) {
      uihooks::ShowMessageBox(
          "\xb4\xed\xce\xf3",
          "\xd1\xdd\xca\xbe\xc4\xda\xc8\xdd\xc3\xbb\xd3\xd0\xb6\xa8\xd2\xe5\xa3\xa1");
      return kFailed;
    }
  } else {
    // A send command made only of blanks counts as empty, giving the "Command is null!" box and
    // kFailed.
    command = TrimBlanks(displaymodel::ReadSendCommand(model));
    if (command.empty()) {
      uihooks::ShowMessageBox("ERROR", "Command is null!");
      return kFailed;
    }
  }

  return std::nullopt;
}

std::optional<int> ChooseReplyRule(const TOptions& options, const AnsiString& model,
                                   std::optional<TReplyRule>& rule) {
  // Reset first, so every early return leaves no rule; with noExpect nothing is awaited at all.
  rule.reset();
  if (options.noExpect) return std::nullopt;
  const displaymodel::TReplyRuleRead read = displaymodel::ReadReplyRule(model);
  if (!read.Error.empty()) return Usage(ToTerminal(read.Error));
  if (read.Present) rule = read.Rule;
  // The option replaces only the Ack patterns, creating a default rule when the model has no
  // [Reply]; other settings from the model stay.
  if (options.expect) {
    std::vector<TReplyPattern> ack;
    const AnsiString reason = ParseReplyPattern("--expect", FromTerminal(*options.expect), ack);
    if (!reason.empty()) return Usage(ToTerminal(reason));
    if (!rule) rule.emplace();
    rule->Ack = std::move(ack);
  }
  // A timeout or echo alone has no rule to adjust; when both are given, the message names
  // --timeout.
  if (!rule && (options.timeoutMs || options.echo)) {
    return Usage(std::string(options.timeoutMs ? "--timeout" : "--echo") +
                 " needs a rule for the answers: the model has no [Reply] section; give the "
                 "answer's pattern with --expect");
  }
  if (rule && options.timeoutMs) rule->TimeoutMs = *options.timeoutMs;
  if (rule && options.echo) rule->Echo = true;
  return std::nullopt;
}

std::optional<int> ChoosePortName(const TOptions& options, AnsiString& port) {
  if (options.port) {
    port = *options.port;
  } else {
    // Only a port that is the only one can be meant; writing to whichever sorts first (often
    // the motherboard's /dev/ttyS0) would send to the wrong device.
    WarnAboutPortsFolder();
    TStringList ports;
    enumports(ports);
    // All ports are listed for the user to pick with -p, and the exit is a usage status.
    if (ports.Count() > 1) {
      Line("ledsend: there are " + std::to_string(ports.Count()) +
           " ports; give the one to use with -p:");
      for (const AnsiString& listed : ports.Items()) Line("  " + listed);
      return kUsage;
    }
    // With no port at all, port becomes a fixed code-page name instead of failing here.
    port = ports.Count() == 1 ? ports.Item(0) : AnsiString("\xce\xde");  // "无"
  }
  return std::nullopt;
}

TPortSettingTexts ChoosePortSettings(const TOptions& options, const AnsiString& model) {
  // Baud, data bits and stop bits each come from their option when given, else the first entry of
  // the model's list; DTR and RTS always come from the model.
  return {options.baud ? *options.baud : FirstItem(displaymodel::ReadBaudRates(model)),
          options.dataBits ? *options.dataBits : FirstItem(displaymodel::ReadByteSizes(model)),
          options.stopBits ? *options.stopBits : FirstItem(displaymodel::ReadStopBitList(model)),
          displaymodel::ReadDTRLevel(model), displaymodel::ReadRTSLevel(model)};
}

void ChooseRows(const TOptions& options, const AnsiString& model, int width, TCliRows& rows) {
  const int rowCount = displaymodel::ReadRowCount(model);
  for (int row = 1; row <= 4; ++row) {
    if (!options.rows[row - 1]) {
      // A row without option text takes the model's default, cut to the width with no warning.
      rows.rows[row] =
          displaymodel::FitToWidth(displaymodel::ReadDefaultRow(model, row, rowCount), width);
      continue;
    }
    const AnsiString text = FromTerminal(*options.rows[row - 1]);
    // The width is counted in GBK bytes after conversion, not in terminal bytes.
    const std::string warning = RowTooLongWarning(row, text, width);
    if (!warning.empty()) Line("ledsend: warning: " + warning);
    rows.rows[row] = displaymodel::FitToWidth(text, width);
  }
}

}  // namespace ledsend
