// The Debian package: built by CPack from this build, unpacked into a temporary root, and the
// unpacked ledsend started from its link in usr/bin.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runprogram.h"

namespace fs = std::filesystem;

TEST(Package, DebianPackageHoldsTheProgramsModelsAndRunsLedsend) {
  const std::string bin = LEDTEST_BIN_DIR;
  if (!fs::exists(bin + "/ledtest") || !fs::exists("/usr/bin/dpkg-deb")) {
    GTEST_SKIP() << "needs the full build (ledtest) and dpkg-deb";
  }
  const std::string work =
      (fs::temp_directory_path() / ("appcore-package-" + std::to_string(getpid()))).string();
  fs::remove_all(work);
  fs::create_directories(work);
  const std::string cpack = fs::path(LEDTEST_CMAKE_COMMAND).parent_path().string() + "/cpack";
  testtools::TProcess pack(
      cpack,
      {"-G", "DEB", "-B", work, "--config", std::string(LEDTEST_BUILD_DIR) + "/CPackConfig.cmake"},
      {}, work, "cpack");
  const testtools::TResult packed = pack.Wait();
  ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
  std::string deb;
  for (const auto& entry : fs::directory_iterator(work)) {
    if (entry.path().extension() == ".deb") deb = entry.path().string();
  }
  ASSERT_FALSE(deb.empty());

  testtools::TProcess depends("/usr/bin/dpkg-deb", {"-f", deb, "Depends"}, {}, work, "depends");
  const std::string fields = depends.Wait().out;
  for (const char* package : {"libqt6widgets6", "libqt6gui6", "libqt6core6", "qt6-qpa-plugins"}) {
    EXPECT_NE(fields.find(package), std::string::npos) << package << " missing in " << fields;
  }

  const std::string root = work + "/root";
  testtools::TProcess unpack("/usr/bin/dpkg-deb", {"-x", deb, root}, {}, work, "unpack");
  ASSERT_EQ(unpack.Wait().status, 0);
  for (const char* file :
       {"/usr/bin/ledtest", "/usr/bin/ledsim", "/usr/bin/ledsend", "/usr/lib/ledtest/seg7.ini",
        "/usr/share/applications/ledtest.desktop",
        "/usr/share/icons/hicolor/scalable/apps/ledtest.svg", "/usr/share/man/man1/ledsend.1"}) {
    EXPECT_TRUE(fs::exists(root + file)) << file;
  }
  testtools::TProcess run(root + "/usr/bin/ledsend", {"--dry-run", "-m", "seg7.ini"}, {"LANG=C"},
                          work, "run");
  const testtools::TResult r = run.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "write: 1b 51 41 31 32 33 34 35 36 37 38 0d\nsleep: 30\n");
  fs::remove_all(work);
}
