// The install layout: install ledsend with the models and catalogues into a temporary prefix and
// run the installed program through its link in bin/.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runprogram.h"

namespace fs = std::filesystem;

TEST(Install, InstalledLedsendFindsItsModelsBesideItsRealPath) {
  const std::string prefix =
      (fs::temp_directory_path() / ("appcore-install-" + std::to_string(getpid()))).string();
  fs::remove_all(prefix);
  fs::create_directories(prefix);
  for (const char* component : {"ledsend", "models", "Unspecified"}) {
    testtools::TProcess install(
        LEDTEST_CMAKE_COMMAND,
        {"--install", LEDTEST_BUILD_DIR, "--prefix", prefix, "--component", component}, {}, prefix,
        std::string("install-") + component);
    const testtools::TResult r = install.Wait();
    ASSERT_EQ(r.status, 0) << component << ": " << r.err;
  }
  const std::string appdir = prefix + "/" + LEDTEST_INSTALL_APPDIR;
  EXPECT_TRUE(fs::is_symlink(prefix + "/bin/ledsend"));
  EXPECT_TRUE(fs::is_regular_file(appdir + "/ledsend"));
  EXPECT_TRUE(fs::is_regular_file(appdir + "/seg7.ini"));
  EXPECT_TRUE(fs::is_regular_file(appdir + "/sign4.ini"));
  EXPECT_TRUE(fs::is_regular_file(appdir + "/framed4.ini"));
  EXPECT_TRUE(fs::exists(prefix + "/share/man/man1/ledsend.1"));

  // Started through bin/, from another folder: the models are found beside the real file.
  testtools::TProcess run(prefix + "/bin/ledsend", {"--dry-run", "-m", "seg7.ini"}, {"LANG=C"},
                          prefix, "run");
  const testtools::TResult r = run.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "write: 1b 51 41 31 32 33 34 35 36 37 38 0d\nsleep: 30\n");
  testtools::TProcess defaultModel(prefix + "/bin/ledsend", {"-n"}, {"LANG=C"}, prefix, "default");
  const testtools::TResult d = defaultModel.Wait();
  EXPECT_EQ(d.status, 0) << d.err;
  EXPECT_EQ(d.out.rfind("write: 1b 51 41 ", 0), 0u) << d.out;
  fs::remove_all(prefix);
}
