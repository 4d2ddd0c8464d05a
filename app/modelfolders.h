#pragma once
// Where display models are found: the folder beside the program (the samples, installed with it),
// then the user's own folder, $XDG_DATA_HOME/ledtest/models (by default
// ~/.local/share/ledtest/models), where a model can be added without root.
//
// How it works: each folder is listed as findfiles lists it (".ini" in any letter case, in the
// file system's order); the lists are joined in folder order, so the samples come first. A folder
// that is missing or cannot be read adds nothing; nothing here raises.
#include <vector>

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

// The path of the model file called name (a bare file name, no "/") in the first of folders that
// holds a regular file of that name; empty when none does.
AnsiString FindModelByName(const AnsiString& name, const std::vector<AnsiString>& folders);

}  // namespace displaymodel
