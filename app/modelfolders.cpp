/*
 * Builds the folders that display models are searched in and turns them into lists of model paths.
 * ModelFolders gives the program's folder and then, when known, the user's folder.
 * FindModelsInFolders joins the findfiles results in that order, and FindUsableModels passes each
 * of them through CheckModelFile. FindModelByName looks up one bare name across the same folders
 * and returns the first folder's entry.
 */
#include "app/modelfolders.h"

#include <cstdlib>
#include <memory>

#include "app/displaymodel.h"
#include "app/myfunction.h"
#include "support/paths.h"
#include "support/programpath.h"
#include "support/stringlist.h"

namespace displaymodel {
namespace {

AnsiString WithSlash(const AnsiString& folder) {
  // Adds "/" only when it is missing, so "a/" stays "a/" and "a" becomes "a/".
  return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

}  // namespace

AnsiString UserModelFolder() {
  const AnsiString data = UserDataFolder();
  // With no user data folder the result is empty, and ModelFolders leaves it out instead of
  // searching the relative path "ledtest/models/".
  return data.empty() ? AnsiString() : data + "ledtest/models/";
}

std::vector<AnsiString> ModelFolders() {
  std::vector<AnsiString> folders{ProgramFolder()};
  const AnsiString user = UserModelFolder();
  if (!user.empty()) folders.push_back(user);
  return folders;
}

void FindModelsInFolders(const std::vector<AnsiString>& folders, TStringList& list) {
  list.ClearItems();
  for (const AnsiString& folder : folders) {
    if (folder.empty()) continue;  // the program's folder could not be read
    const std::unique_ptr<TStringList> found = findfiles(folder, kModelExtension);
    if (found) {
      for (const AnsiString& path : found->Items()) list.AddItem(path);
    }
  }
}

void FindUsableModels(const std::vector<AnsiString>& folders, TStringList& list,
                      std::vector<TLeftOutModel>* leftOut) {
  TStringList found;
  FindModelsInFolders(folders, found);
  // The found paths go into a separate list because FindModelsInFolders clears the list it is
  // given; list is cleared as well so none of the caller's old items stay.
  list.ClearItems();
  for (const AnsiString& path : found.Items()) {
    const TFileCheck check = CheckModelFile(path);
    if (check.problem == TFileProblem::None) {
      list.AddItem(path);
    } else if (leftOut != nullptr) {
      leftOut->push_back({path, check});
    }
  }
}

AnsiString FindModelByName(const AnsiString& name, const std::vector<AnsiString>& folders) {
  // A name holding "/" is refused, so only an entry directly inside a searched folder can be
  // picked.
  if (name.empty() || name.find('/') != AnsiString::npos) return AnsiString();
  for (const AnsiString& folder : folders) {
    if (folder.empty()) continue;
    AnsiString path = WithSlash(folder) + name;
    // This tests only that the entry exists, so the first folder holding any entry of that name
    // wins even when CheckModelFile would reject it.
    if (EntryExists(path)) return path;
  }
  return AnsiString();
}

}  // namespace displaymodel
