#pragma once
// Where display models are found: the folder beside the program (the samples, installed with it),
// then the user's own folder, $XDG_DATA_HOME/ledtest/models (by default
// ~/.local/share/ledtest/models), where a model can be added without root.
//
// How it works: each folder is listed as findfiles lists it (".ini" in any letter case, in the
// file system's order); the lists are joined in folder order, so the samples come first. A folder
// that is missing or cannot be read adds nothing; nothing here raises.
#include <vector>

#include "app/modelfile.h"
#include "support/ansistring.h"

class TStringList;

namespace displaymodel {

// The user's model folder with a trailing "/": $XDG_DATA_HOME/ledtest/models/ when XDG_DATA_HOME
// is an absolute path, else $HOME/.local/share/ledtest/models/ (HOME from the environment or the
// password database). Empty when no home folder is known.
AnsiString UserModelFolder();

// The folders searched, in order: the program's folder, then UserModelFolder() (when known).
std::vector<AnsiString> ModelFolders();

// The model files of every folder, in folder order. list is cleared first.
void FindModelsInFolders(const std::vector<AnsiString>& folders, TStringList& list);

// A model file that is listed in a folder but cannot be used, and why (app/modelfile.h).
struct TLeftOutModel {
  AnsiString Path;
  TFileCheck Check;
};
// The model files of every folder that can be used: those FindModelsInFolders finds that pass
// CheckModelFile (a regular file that can be read whole; not a pipe, a device, a link loop or a
// dangling link). The one rule of the window's "Type:" list and of ledsend's. list is cleared
// first; leftOut (when given) gets the others, in the same order.
void FindUsableModels(const std::vector<AnsiString>& folders, TStringList& list,
                      std::vector<TLeftOutModel>* leftOut = nullptr);

// The path of the model file called name (a bare file name, no "/") in the first of folders that
// holds anything of that name (a pipe or a dangling link too, so that the check of the model
// says what it is); empty when none does.
AnsiString FindModelByName(const AnsiString& name, const std::vector<AnsiString>& folders);

}  // namespace displaymodel
