// The catalogues cover every text of the application: xgettext collects the message identifiers
// of app/ (the AppText and AppTextF calls and the window's Tr) into a template, and msgcmp finds
// every one of them translated in the English and the Chinese catalogue.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CatalogueCoverage, EveryApplicationTextIsTranslatedInEnAndZhCN) {
  if (std::system("command -v xgettext >/dev/null && command -v msgcmp >/dev/null") != 0) {
    GTEST_SKIP() << "needs xgettext and msgcmp (Debian's gettext)";
  }
  const std::string source = LEDTEST_SOURCE_DIR;
  const fs::path work =
      fs::temp_directory_path() / ("catalogue-coverage-" + std::to_string(getpid()));
  fs::create_directories(work);
  std::ofstream list(work / "files");
  for (const auto& entry : fs::recursive_directory_iterator(source + "/app")) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".cpp" || ext == ".h") list << entry.path().string() << "\n";
  }
  list.close();
  const std::string pot = (work / "app.pot").string();
  const std::string log = (work / "log").string();
  const std::string collect =
      "xgettext --from-code=UTF-8 -C --keyword=AppText --keyword=AppTextF --keyword=Tr -o " +
      Quoted(pot) + " -f " + Quoted((work / "files").string()) + " 2>" + Quoted(log);
  ASSERT_EQ(std::system(collect.c_str()), 0) << ReadAll(log);
  // The template holds the known texts (a keyword renamed would make it empty and the check void).
  const std::string templ = ReadAll(pot);
  for (const char* id :
       {"msgid \"Send Content\"", "msgid \"请先停止输出！\"", "msgid \"Port:%s opened\""}) {
    EXPECT_NE(templ.find(id), std::string::npos) << id;
  }
  for (const char* lang : {"en", "zh_CN"}) {
    SCOPED_TRACE(lang);
    const std::string po = source + "/locale/" + lang + "/LC_MESSAGES/default.po";
    const std::string compare = "msgcmp " + Quoted(po) + " " + Quoted(pot) + " 2>" + Quoted(log);
    EXPECT_EQ(std::system(compare.c_str()), 0) << "texts missing from " << po << ":\n"
                                               << ReadAll(log);
  }
  fs::remove_all(work);
}

}  // namespace
