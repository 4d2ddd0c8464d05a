// The Debian package: built by CPack from this build, then (1) unpacked into a temporary root and
// the unpacked ledsend started from its link in usr/bin, and (2) installed with apt-get into a
// throw-away copy of this machine's root (an overlay in a private mount namespace) and the
// installed ledtest started under Xvfb there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "runprogram.h"

namespace fs = std::filesystem;

namespace {

// The fixture builds one .deb for the whole suite, and every test shares it through the static
// members: the skip reason, the work directory, the package path and cpack's log.
class Package : public ::testing::Test {
 protected:
  // If ledtest or dpkg-deb is missing, it records a skip reason and returns with work_ still
  // empty. TearDownTestSuite then removes nothing, and SetUp skips every test.
  static void SetUpTestSuite() {
    const std::string bin = LEDTEST_BIN_DIR;
    if (!fs::exists(bin + "/ledtest") || !fs::exists("/usr/bin/dpkg-deb")) {
      skip_ = "needs the full build (ledtest) and dpkg-deb";
      return;
    }
    // The directory is named by process id, so concurrent runs keep apart. It is removed first to
    // clear anything left under the same name.
    work_ = (fs::temp_directory_path() / ("appcore-package-" + std::to_string(getpid()))).string();
    fs::remove_all(work_);
    fs::create_directories(work_);
    // cpack is taken from the same directory as the cmake command the build was configured with.
    const std::string cpack = fs::path(LEDTEST_CMAKE_COMMAND).parent_path().string() + "/cpack";
    testtools::TProcess pack(cpack,
                             {"-G", "DEB", "-B", work_, "--config",
                              std::string(LEDTEST_BUILD_DIR) + "/CPackConfig.cmake"},
                             {}, work_, "cpack");
    // cpack's status is not checked. A failed pack shows up as no .deb, and this combined output
    // becomes SetUp's failure message.
    const testtools::TResult packed = pack.Wait();
    packLog_ = packed.out + packed.err;
    // Should several .deb files exist, the last one the iterator yields is kept, and that order is
    // unspecified.
    for (const auto& entry : fs::directory_iterator(work_)) {
      if (entry.path().extension() == ".deb") deb_ = entry.path().string();
    }
  }
  static void TearDownTestSuite() {
    if (!work_.empty()) fs::remove_all(work_);
  }
  // It skips before asserting, so a missing toolchain never counts as a missing package. A failed
  // ASSERT here stops the test body from running.
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    ASSERT_FALSE(deb_.empty()) << packLog_;
  }

  // dpkg-deb -f prints one control field. The output comes back unparsed, trailing newline
  // included, so callers search it with find instead of comparing.
  static std::string Field(const std::string& name) {
    testtools::TProcess field("/usr/bin/dpkg-deb", {"-f", deb_, name}, {}, work_, "field");
    return field.Wait().out;
  }

  static inline std::string skip_, work_, deb_, packLog_;
};

TEST_F(Package, HoldsTheProgramsModelsManualsAndRunsLedsend) {
  // Each dependency is matched as a substring, so an alternative such as "a | b" must appear with
  // exactly this order and spacing.
  const std::string depends = Field("Depends");
  for (const char* package :
       {"libqt6widgets6", "libqt6gui6", "libqt6core6", "qt6-qpa-plugins",
        "fonts-wqy-microhei | fonts-noto-cjk", "xfonts-wqy", "libfreetype6"}) {
    EXPECT_NE(depends.find(package), std::string::npos) << package << " missing in " << depends;
  }
  const std::string maintainer = Field("Maintainer");
  EXPECT_NE(maintainer.find("ledtest project"), std::string::npos) << maintainer;

  const std::string root = work_ + "/root";
  testtools::TProcess unpack("/usr/bin/dpkg-deb", {"-x", deb_, root}, {}, work_, "unpack");
  ASSERT_EQ(unpack.Wait().status, 0);
  for (const char* file :
       {"/usr/bin/ledtest", "/usr/bin/ledsim", "/usr/bin/ledsend", "/usr/lib/ledtest/seg7.ini",
        "/usr/lib/ledtest/locale/en/LC_MESSAGES/default.mo",
        "/usr/lib/ledtest/locale/zh_CN/LC_MESSAGES/default.mo",
        "/usr/share/applications/ledtest.desktop",
        "/usr/share/icons/hicolor/scalable/apps/ledtest.svg", "/usr/share/man/man1/ledsend.1",
        "/usr/share/man/man1/ledtest.1"}) {
    EXPECT_TRUE(fs::exists(root + file)) << file;
  }
  // Every manual page of the source tree is installed.
  for (const auto& page : fs::directory_iterator(std::string(LEDTEST_SOURCE_DIR) + "/packaging")) {
    // Only files with the .1 extension in packaging count as manual pages; all other files there
    // are ignored.
    if (page.path().extension() != ".1") continue;
    EXPECT_TRUE(fs::exists(root + "/usr/share/man/man1/" + page.path().filename().string()))
        << page.path();
  }
  // The unpacked ledsend runs with only these variables set. XDG_DATA_HOME names a directory that
  // is never created, so the model named without a path cannot come from a user data directory.
  testtools::TProcess run(root + "/usr/bin/ledsend", {"--dry-run", "-m", "seg7.ini"},
                          {"LANG=C", "XDG_DATA_HOME=" + work_ + "/nothing"}, work_, "run");
  const testtools::TResult r = run.Wait();
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "write: 1b 51 41 31 32 33 34 35 36 37 38 0d\nsleep: 30\n");
}

// Runs in a private mount namespace: this machine's root under a tmpfs overlay, so that the
// install changes nothing outside it. Exit 77: the machine does not allow it (no namespaces,
// no overlay, no chroot).
const char kInstallScript[] = R"sh(
set -u
deb=$1 work=$2
layer=$work/layer root=$work/overlay
mkdir -p "$layer" "$root" || exit 77
mount -t tmpfs tmpfs "$layer" 2>/dev/null || { echo "cannot mount a tmpfs" >&2; exit 77; }
mkdir -p "$layer/upper" "$layer/work"
mount -t overlay overlay -o "lowerdir=/,upperdir=$layer/upper,workdir=$layer/work" "$root" \
  2>/dev/null || { echo "cannot mount an overlay of /" >&2; exit 77; }
for fs in proc sys dev; do mount --rbind "/$fs" "$root/$fs" || exit 77; done
mount -t tmpfs tmpfs "$root/tmp" || exit 77
cp "$deb" "$root/tmp/ledtest.deb"
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }
in_root true || { echo "cannot chroot" >&2; exit 77; }
# A clean start: no ledtest installed before.
in_root dpkg --purge ledtest >/dev/null 2>&1
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  /tmp/ledtest.deb || { echo "apt-get install failed" >&2; exit 1; }
in_root sh -c 'dpkg -s fonts-wqy-microhei >/dev/null 2>&1 || dpkg -s fonts-noto-cjk >/dev/null 2>&1' \
  || { echo "no Chinese font installed with the package" >&2; exit 1; }
in_root test -x /usr/bin/ledtest || { echo "no /usr/bin/ledtest" >&2; exit 1; }
# The installed window starts and keeps running until it is stopped (exit 124 from timeout).
if in_root sh -c 'command -v xvfb-run' >/dev/null; then
  in_root env LANG=zh_CN.UTF-8 timeout -k 3 5 xvfb-run -a /usr/bin/ledtest >"$work/ledtest.log" 2>&1
else
  in_root env LANG=zh_CN.UTF-8 QT_QPA_PLATFORM=offscreen timeout -k 3 5 /usr/bin/ledtest \
    >"$work/ledtest.log" 2>&1
fi
status=$?
cat "$work/ledtest.log"
[ $status -eq 124 ] || { echo "ledtest ended with $status" >&2; exit 1; }
if grep -q "Could not load the Qt platform plugin" "$work/ledtest.log"; then exit 1; fi
exit 0
)sh";

TEST_F(Package, InstallsWithAptGetIntoAThrowAwayRootAndTheWindowStarts) {
  // The script mounts and chroots, which needs root; unshare and apt-get must also be present.
  if (geteuid() != 0 || !fs::exists("/usr/bin/unshare") || !fs::exists("/usr/bin/apt-get")) {
    GTEST_SKIP() << "needs root, unshare and apt-get to install into a throw-away root";
  }
  // This directory becomes the script's $2, holding the tmpfs layer, the overlay root and
  // ledtest.log.
  const std::string work = work_ + "/install";
  fs::create_directories(work);
  // unshare gives the script a private mount namespace, so its tmpfs and overlay mounts vanish
  // when it exits. The "sh" fills $0, which makes deb_ $1 and work $2.
  testtools::TProcess install(
      "/usr/bin/unshare",
      {"--mount", "--propagation", "private", "/bin/sh", "-c", kInstallScript, "sh", deb_, work},
      {}, work_, "install");
  const testtools::TResult r = install.Wait();
  // Exit 77 is the script's own code for a machine that cannot make the throw-away root. It
  // becomes a skip; every other nonzero status fails.
  if (r.status == 77) GTEST_SKIP() << "this machine allows no throw-away root: " << r.err;
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace
