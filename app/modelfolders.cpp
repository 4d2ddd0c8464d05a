#include "app/modelfolders.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "app/displaymodel.h"
#include "app/myfunction.h"
#include "support/programpath.h"
#include "support/stringlist.h"

namespace displaymodel {
namespace {

AnsiString WithSlash(const AnsiString& folder) {
  return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

bool IsRegular(const AnsiString& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

AnsiString UserModelFolder() {
  const AnsiString data = UserDataFolder();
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

AnsiString FindModelByName(const AnsiString& name, const std::vector<AnsiString>& folders) {
  if (name.empty() || name.find('/') != AnsiString::npos) return AnsiString();
  for (const AnsiString& folder : folders) {
    if (folder.empty()) continue;
    AnsiString path = WithSlash(folder) + name;
    if (IsRegular(path)) return path;
  }
  return AnsiString();
}

}  // namespace displaymodel
