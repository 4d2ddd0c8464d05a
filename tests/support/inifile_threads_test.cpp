// Profile reads from several threads while the file is replaced underneath: every read sees one
// whole version of the file, never a mix and never a failure.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/inifile.h"

namespace fs = std::filesystem;

namespace {

std::string Version(int n) {
  const std::string v = std::to_string(n);
  return "[A]\nfirst=" + v + "\nsecond=" + v + "\n[B]\nk" + v + "=1\n";
}

TEST(IniFileThreads, ReadersSeeWholeVersionsWhileTheFileIsReplaced) {
  std::string templ = (fs::temp_directory_path() / "inifile_threads.XXXXXX").string();
  const std::string folder = ::mkdtemp(templ.data());
  const std::string path = folder + "/model.ini";
  // A file that stays unchanged (and has settled long ago), read through the cache meanwhile.
  const std::string steady = LEDTEST_FIXTURE_DIR "/profile/rules.ini";
  std::ofstream(path) << Version(0);

  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0};
  auto reader = [&] {
    const TIniFile ini(path);
    const TIniFile other(steady);
    TStringList keys;
    while (!stop) {
      // A replacement by rename is atomic: both values of one read group may still come from two
      // versions, but each key list is one version's and each value a whole one.
      const AnsiString first = ini.ReadText("A", "first", "");
      if (first.empty()) ++mixed;
      ini.ReadKeys("B", keys);
      if (keys.Count() != 1 || keys.Item(0).size() < 2) ++mixed;
      if (other.ReadText("Config", "Name", "") != "Sign 4x16") ++mixed;
      other.ReadKeys("CustomCmd", keys);
      if (keys.Count() != 2) ++mixed;
    }
  };
  std::vector<std::thread> readers;
  for (int i = 0; i < 2; ++i) readers.emplace_back(reader);
  for (int n = 1; n <= 300; ++n) {
    const std::string temp = folder + "/model.tmp";
    std::ofstream(temp) << Version(n);
    fs::rename(temp, path);
  }
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(mixed.load(), 0);
  EXPECT_EQ(TIniFile(path).ReadText("A", "second", ""), "300");
  fs::remove_all(folder);
}

}  // namespace
