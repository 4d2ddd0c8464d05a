#include "tools/ledsend/listings.h"

#include <cstdio>
#include <vector>

#include "app/displaymodel.h"
#include "app/modelfolders.h"
#include "app/ports.h"
#include "support/stringlist.h"
#include "tools/ledsend/argtext.h"
#include "tools/ledsend/terminal.h"

namespace ledsend {

void WarnAboutPortsFolder() {
  for (const AnsiString& refused : ChooseVirtualPortsFolder(false).Refused) {
    Line("ledsend: warning: " + refused);
  }
}

// --list-ports: one port a line, with what is known about it after a tab. Control characters in a
// name (a link made by hand may have any) are escaped, so one port stays one line.
int ListPorts() {
  WarnAboutPortsFolder();
  TStringList ports;
  enumports(ports);
  for (const AnsiString& port : ports.Items()) {
    std::string line = OneLine(port);  // a path: its bytes as the file system has them
    const std::vector<AnsiString> facts = DescribePort(port);
    for (std::size_t i = 0; i < facts.size(); ++i) {
      line += (i == 0 ? "\t" : "; ") + OneLine(ToTerminal(facts[i]));
    }
    (void)std::printf("%s\n", line.c_str());
  }
  if (ports.Count() == 0) Line("ledsend: no ports found");
  return std::fflush(stdout) == 0 ? kDone : kFailed;
}

// --list-models: each model file that can be used, with its Name after a tab (the window's rule).
int ListModels() {
  TStringList models;
  displaymodel::FindUsableModels(displaymodel::ModelFolders(), models);
  for (const AnsiString& model : models.Items()) {
    (void)std::printf("%s\t%s\n", model.c_str(),
                      ToTerminal(displaymodel::ReadListName(model)).c_str());
  }
  if (models.Count() == 0) Line("ledsend: no models found");
  return std::fflush(stdout) == 0 ? kDone : kFailed;
}

// --list-commands: the model's [CustomCmd] names and [AutoDemo] steps, under their section names.
int ListCommands(const AnsiString& model) {
  TStringList custom;
  TStringList demo;
  displaymodel::ReadCustomKeys(model, custom);
  displaymodel::ReadDemoKeys(model, demo);
  (void)std::printf("[CustomCmd]\n");
  for (const AnsiString& key : custom.Items()) (void)std::printf("%s\n", ToTerminal(key).c_str());
  (void)std::printf("[AutoDemo]\n");
  for (const AnsiString& key : demo.Items()) (void)std::printf("%s\n", ToTerminal(key).c_str());
  return std::fflush(stdout) == 0 ? kDone : kFailed;
}

}  // namespace ledsend
