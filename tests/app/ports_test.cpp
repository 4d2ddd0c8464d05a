/*
 * Checks how serial ports are listed, described and opened. Each test gets its own temporary
 * folder holding a sysfs-like tty class and a virtual ports folder. Tty() builds entries with or
 * without a bound driver and a UART type file. Found() runs EnumPortsIn on a list that already
 * holds an entry. The later tests cover enumports reading its roots from the environment, the
 * choice and safety checks of the virtual ports folder, and the lock files that tell live links
 * from ended ones. They end with ApplyPortSettings turning three texts into settings on a port
 * backed by a fake platform.
 */
#include "app/ports.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "app/virtuallinks.h"
#include "serial/CPort.h"
#include "support/exceptions.h"
#include "support/stringlist.h"
#include "tests/doubles/fakeplatform.h"
#include "tests/doubles/scopedenv.h"

namespace fs = std::filesystem;

namespace {

// A private folder with a sysfs-like tty class and a virtual ports folder.
class PortFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and the test's name keep parallel runs and successive tests from sharing a folder.
    root_ = fs::temp_directory_path() /
            ("appcore-ports-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears anything an earlier killed run with the same pid and name left behind, so every test
    // starts from empty folders.
    fs::remove_all(root_);
    fs::create_directories(root_ / "tty");
    fs::create_directories(root_ / "ports");
  }
  void TearDown() override { fs::remove_all(root_); }

  // A tty entry; driver: bound to a driver; type: the UART type file ("" for none).
  void Tty(const std::string& name, bool driver, const std::string& type = "") {
    const fs::path dir = root_ / "tty" / name;
    fs::create_directories(dir);
    // A bound driver is shown only by the presence of device/driver; the folder stays empty.
    if (driver) fs::create_directories(dir / "device" / "driver");
    if (!type.empty()) std::ofstream(dir / "type") << type << "\n";
  }
  TPortRoots Roots() const {
    return TPortRoots{(root_ / "tty").string(), (root_ / "ports").string()};
  }
  std::string Ports() const { return (root_ / "ports").string(); }
  static std::vector<std::string> Found(const TPortRoots& roots) {
    TStringList list;
    // No expectation below contains this entry, so every test also shows that EnumPortsIn replaces
    // the list's contents rather than appending to them.
    list.AddItem("stale entry");
    EnumPortsIn(roots, list);
    return list.Items();
  }

  fs::path root_;
};

TEST_F(PortFolders, RealPortsNeedADriverAndAKnownUartTypeVirtualPortsACharDevice) {
  Tty("ttyS0", true, "4");
  Tty("ttyS1", true, "0");   // 8250 placeholder: no UART behind it
  Tty("ttyS2", false, "4");  // no driver bound
  Tty("ttyS10", true, "4");
  Tty("ttyUSB0", true);  // USB serial: no type file needed
  Tty("ttyACM0", false);
  Tty("tty0", false);                                           // virtual console
  // A link to a character device is the only kind of entry in the ports folder expected in the
  // list; the dangling link, the link to a plain file, the plain file and the folder below are all
  // left out.
  fs::create_symlink("/dev/null", Ports() + "/sim0");           // a character device
  fs::create_symlink("/nonexistent/pts/9", Ports() + "/gone");  // dangling
  std::ofstream(Ports() + "/plainfile") << "x";
  fs::create_symlink(Ports() + "/plainfile", Ports() + "/tofile");
  fs::create_directory(Ports() + "/folder");

  // Real ports are listed as /dev/<name> while virtual ports keep their path in the ports folder;
  // ttyS0 comes before ttyS10 because the order is by text, not by number.
  EXPECT_EQ(Found(Roots()), (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyS10", "/dev/ttyUSB0",
                                                      Ports() + "/sim0"}));
}

// The devices the system console writes to (console/active of the tty class) are no display:
// neither they nor a link to one are listed.
TEST_F(PortFolders, TheSystemConsoleIsNotListedNorALinkToIt) {
  Tty("ttyS0", true, "4");
  Tty("ttyS1", true, "4");
  Tty("ttyUSB0", true);
  fs::create_directories(root_ / "tty" / "console");
  // Both tty0 and ttyS0 are named as console devices; only ttyS0 has a dev file below, and ttyS1
  // stays listed.
  std::ofstream(root_ / "tty" / "console" / "active") << "tty0 ttyS0\n";
  // The console's device number, as sysfs gives it: /dev/null's stands in for it here.
  struct stat null {};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  std::ofstream(root_ / "tty" / "ttyS0" / "dev")
      << major(null.st_rdev) << ":" << minor(null.st_rdev) << "\n";
  // byhand resolves to the device number just written as the console's, so it is dropped along
  // with ttyS0, while other points at /dev/zero and stays.
  fs::create_symlink("/dev/null", Ports() + "/byhand");
  fs::create_symlink("/dev/zero", Ports() + "/other");
  EXPECT_EQ(Found(Roots()),
            (std::vector<std::string>{"/dev/ttyS1", "/dev/ttyUSB0", Ports() + "/other"}));
}

TEST_F(PortFolders, MissingFoldersListNothing) {
  // Folders that do not exist and empty roots both give an empty list rather than an error, and
  // the entry put in by Found is still cleared.
  EXPECT_TRUE(Found(TPortRoots{(root_ / "none").string(), (root_ / "nothing").string()}).empty());
  EXPECT_TRUE(Found(TPortRoots{"", ""}).empty());
}

TEST_F(PortFolders, VirtualAndRealPortsSortTogetherCaseInsensitively) {
  Tty("ttyS3", true, "4");
  fs::create_symlink("/dev/null", Ports() + "/Zeta");
  fs::create_symlink("/dev/null", Ports() + "/alpha");
  const auto found = Found(TPortRoots{(root_ / "tty").string(), Ports()});
  ASSERT_EQ(found.size(), 3u);
  // "/dev/..." sorts before the temporary folder's "/tmp/..."; alpha before Zeta.
  EXPECT_EQ(found[0], "/dev/ttyS3");
  EXPECT_EQ(found[1], Ports() + "/alpha");
  EXPECT_EQ(found[2], Ports() + "/Zeta");
}

// Sets XDG_RUNTIME_DIR for one test and puts the old value back.
class RuntimeDir : public testdoubles::ScopedEnv {
 public:
  explicit RuntimeDir(const char* value) : ScopedEnv("XDG_RUNTIME_DIR", value) {}
};

// enumports reads the roots of the environment at each call: the tty class that
// LEDTEST_SYS_CLASS_TTY names and the virtual ports folder under XDG_RUNTIME_DIR.
TEST_F(PortFolders, EnumportsReadsTheRootsTheEnvironmentNames) {
  Tty("ttyS5", true, "4");
  const fs::path run = root_ / "run";
  fs::create_directories(run / "ledtest" / "ports");
  // Each level is set to 0700 because the folder choice refuses a runtime tree that group or
  // others could write, which would send enumports to the fallback folder.
  fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
  fs::permissions(run / "ledtest", fs::perms::owner_all, fs::perm_options::replace);
  fs::permissions(run / "ledtest" / "ports", fs::perms::owner_all, fs::perm_options::replace);
  fs::create_symlink("/dev/null", run / "ledtest" / "ports" / "sim0");
  const testdoubles::ScopedEnv tty("LEDTEST_SYS_CLASS_TTY", Roots().SysClassTty.c_str());
  const RuntimeDir runtime(run.c_str());
  TStringList list;
  // enumports takes no roots: the tty class comes from LEDTEST_SYS_CLASS_TTY and the virtual ports
  // from XDG_RUNTIME_DIR/ledtest/ports.
  enumports(list);
  EXPECT_EQ(list.Items(),
            (std::vector<std::string>{"/dev/ttyS5", (run / "ledtest/ports/sim0").string()}));
}

// This is the literal /tmp path, not temp_directory_path; for uid 1000 it is
// /tmp/ledtest-1000/ports.
std::string Fallback() { return "/tmp/ledtest-" + std::to_string(getuid()) + "/ports"; }

TEST_F(PortFolders, FolderFollowsASafeXdgRuntimeDirElseTheUserTemporaryFolder) {
  const std::string runtime = (root_ / "run").string();
  fs::create_directories(runtime);
  // A mode of 0700 makes the runtime folder pass the safety checks, so the "usable" case is taken
  // as it stands.
  chmod(runtime.c_str(), 0700);
  const std::string plainFile = (root_ / "file").string();
  std::ofstream(plainFile) << "x";
  struct Case {
    const char* what;
    std::optional<std::string> xdg;
    std::string folder;
    bool refused;  // a message says why a folder was not taken
  };
  // An unset or empty variable falls back without a message; a relative path, a missing folder or
  // a plain file falls back with one.
  const std::vector<Case> cases = {
      {"usable", runtime, runtime + "/ledtest/ports", false},
      {"unset", std::nullopt, Fallback(), false},
      {"empty", std::string(), Fallback(), false},
      {"relative", std::string("run/user"), Fallback(), true},
      {"missing", std::string("/nonexistent/dir"), Fallback(), true},
      {"a file", plainFile, Fallback(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RuntimeDir env(c.xdg ? c.xdg->c_str() : nullptr);
    const TPortsFolderChoice choice = ChooseVirtualPortsFolder(false);
    EXPECT_EQ(choice.Folder, c.folder);
    // VirtualPortsFolder must agree with the choice for every case.
    EXPECT_EQ(VirtualPortsFolder(), c.folder);
    EXPECT_EQ(!choice.Refused.empty(), c.refused);
  }
  // Nothing was created by looking, and a relative value created nothing here either.
  EXPECT_FALSE(fs::exists(runtime + "/ledtest"));
  EXPECT_FALSE(fs::exists("run/user"));
  EXPECT_FALSE(fs::exists("/nonexistent"));
  {
    const RuntimeDir env(runtime.c_str());
    // Only this call creates ledtest/ports, with mode 0700; lstat checks the folder itself rather
    // than anything a link would lead to.
    EXPECT_TRUE(EnsureVirtualPortsFolder());
    struct stat st {};
    ASSERT_EQ(lstat((runtime + "/ledtest/ports").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

// A ports folder (or a level above it) that others could change is refused, with a message, for
// the fallback folder.
TEST_F(PortFolders, UnsafeFoldersAreRefusedForTheFallback) {
  const std::string runtime = (root_ / "run").string();
  struct Case {
    const char* what;
    std::function<void()> spoil;
    const char* why;
  };
  // Each case spoils one part of an otherwise valid tree, and the message must name that reason.
  const std::vector<Case> cases = {
      {"ports writable by others", [&] { chmod((runtime + "/ledtest/ports").c_str(), 0777); },
       "writable by group or others"},
      {"ledtest writable by group", [&] { chmod((runtime + "/ledtest").c_str(), 0770); },
       "writable by group or others"},
      {"ports is a link to a folder",
       [&] {
         fs::remove_all(runtime + "/ledtest/ports");
         fs::create_directories(root_ / "elsewhere");
         fs::create_directory_symlink(root_ / "elsewhere", runtime + "/ledtest/ports");
       },
       "is not a folder"},
      {"ports is a file",
       [&] {
         fs::remove_all(runtime + "/ledtest/ports");
         std::ofstream(runtime + "/ledtest/ports") << "x";
       },
       "is not a folder"},
      {"ports owned by another user",
       [&] {
         // Giving a folder to uid+1 needs root; elsewhere chown fails and the case is skipped.
         if (chown((runtime + "/ledtest/ports").c_str(), getuid() + 1, static_cast<gid_t>(-1)) !=
             0) {
           GTEST_SKIP() << "cannot give a folder to another user here (needs root)";
         }
       },
       "belongs to user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The tree is rebuilt at 0700 before each case, so one spoiled tree never carries over into
    // the next case.
    fs::remove_all(runtime);
    fs::create_directories(runtime + "/ledtest/ports");
    chmod(runtime.c_str(), 0700);
    chmod((runtime + "/ledtest").c_str(), 0700);
    chmod((runtime + "/ledtest/ports").c_str(), 0700);
    c.spoil();
    // GTEST_SKIP inside the lambda only leaves the lambda, so the test checks IsSkipped and
    // returns itself.
    if (IsSkipped()) return;
    const RuntimeDir env(runtime.c_str());
    const TPortsFolderChoice choice = ChooseVirtualPortsFolder(false);
    EXPECT_EQ(choice.Folder, Fallback());
    ASSERT_FALSE(choice.Refused.empty());
    // Only the last refusal message is checked for the reason.
    EXPECT_NE(choice.Refused.back().find(c.why), std::string::npos) << choice.Refused.back();
  }
}

// Links of the virtual display carry a lock file: a held lock is a live display, a free one a
// display that has ended, whose link is not listed and not opened.
TEST_F(PortFolders, LinksWithAFreeLockAreStaleNotListedAndNotOpened) {
  fs::create_symlink("/dev/null", Ports() + "/live");
  fs::create_symlink("/dev/null", Ports() + "/ended");
  fs::create_symlink("/dev/null", Ports() + "/byhand");
  TLinkLock live;
  ASSERT_EQ(live.Take(Ports() + "/live"), TLinkLock::TResult::Taken);
  // No lock file existed before this Take, so Existed reports false.
  EXPECT_FALSE(live.Existed());
  // An empty lock file that nobody holds stands for a display that ended without cleaning up.
  std::ofstream(LinkLockPath(Ports() + "/ended")) << "";  // left behind by a killed display

  EXPECT_EQ(VirtualLinkState(Ports() + "/live"), TLinkState::Live);
  EXPECT_EQ(VirtualLinkState(Ports() + "/ended"), TLinkState::Stale);
  EXPECT_EQ(VirtualLinkState(Ports() + "/byhand"), TLinkState::HandMade);
  // The lock file is a plain file, so asking for its state gives NotALink.
  EXPECT_EQ(VirtualLinkState(LinkLockPath(Ports() + "/live")), TLinkState::NotALink);
  // ended is left out because its lock is free; byhand has no lock file and is listed like any
  // link to a character device.
  EXPECT_EQ(Found(TPortRoots{"", Ports()}),
            (std::vector<std::string>{Ports() + "/byhand", Ports() + "/live"}));
  // A second publisher of the live name is refused; looking did not take the lock away.
  TLinkLock second;
  EXPECT_EQ(second.Take(Ports() + "/live"), TLinkLock::TResult::Held);
  // A refused Take leaves this object without the lock, and the first holder keeps it.
  EXPECT_FALSE(second.Holding());

  serial::FakePlatform fake;
  TComPort port(&fake);
  // A stale link makes ApplyPortSettings throw before the port is opened.
  EXPECT_THROW(ApplyPortSettings(port, Ports() + "/ended", "9600", "8", "1"), Exception);
  EXPECT_FALSE(port.Connected());

  // The next publisher of the ended name takes its lock and learns that the link is stale.
  TLinkLock next;
  ASSERT_EQ(next.Take(Ports() + "/ended"), TLinkLock::TResult::Taken);
  // Existed is true because the ended display's lock file was still there, and taking it turns the
  // link Live again.
  EXPECT_TRUE(next.Existed());
  EXPECT_EQ(VirtualLinkState(Ports() + "/ended"), TLinkState::Live);
  next.Release();
  // Release removes the lock file, so the name is no longer marked as ended.
  EXPECT_FALSE(fs::exists(LinkLockPath(Ports() + "/ended")));
}

TEST_F(PortFolders, DescriptionsSayWhatAVirtualPortIs) {
  fs::create_symlink("/dev/null", Ports() + "/sim");
  fs::create_symlink("/dev/null", Ports() + "/socat");
  TLinkLock lock;
  ASSERT_EQ(lock.Take(Ports() + "/sim"), TLinkLock::TResult::Taken);
  // A link whose lock is held is described as a virtual display; a link without a lock file is a
  // plain virtual port plus the target it resolves to.
  EXPECT_EQ(DescribePort(Ports() + "/sim"), std::vector<std::string>{"virtual display"});
  EXPECT_EQ(DescribePort(Ports() + "/socat"),
            (std::vector<std::string>{"virtual port", "link to /dev/null"}));
  EXPECT_TRUE(DescribePort(Ports() + "/missing").empty());
  // Names of megabytes or with bytes 0x80-0xFF describe as nothing, without harm.
  EXPECT_TRUE(DescribePort(std::string(4 << 20, 'x')).empty());
  EXPECT_TRUE(DescribePort("/dev/\x80\xff\xfe").empty());
  EXPECT_FALSE(IsStaleVirtualPort(std::string(4 << 20, '/')));
}

TEST(PortSettings, NumericCheckOfTheThreeTexts) {
  // "1.5" counts as numeric, but an empty text or a trailing space does not.
  EXPECT_TRUE(PortSettingsNumeric("9600", "8", "1.5"));
  EXPECT_FALSE(PortSettingsNumeric("abc", "8", "1"));
  EXPECT_FALSE(PortSettingsNumeric("9600", "", "1"));
  EXPECT_FALSE(PortSettingsNumeric("9600", "8", "1 "));
  // A value too large to hold throws EOverflow instead of returning false.
  EXPECT_THROW(PortSettingsNumeric("1e5000", "8", "1"), EOverflow);
}

// One row gives the three texts handed to ApplyPortSettings and the settings expected from them.
struct Line {
  const char* baud;
  const char* dataBits;
  const char* stopBits;
  TBaudRate rate;
  int customRate;  // checked for brCustom only
  TDataBits bits;
  TStopBits stop;
};

class ApplySettings : public ::testing::TestWithParam<Line> {};

TEST_P(ApplySettings, SetsEveryFieldAndOpens) {
  const Line& line = GetParam();
  serial::FakePlatform fake;
  TComPort port(&fake);
  ApplyPortSettings(port, "/dev/ttyFAKE", line.baud, line.dataBits, line.stopBits);
  EXPECT_TRUE(port.Connected());
  EXPECT_EQ(port.Port(), "/dev/ttyFAKE");
  EXPECT_EQ(port.BaudRate(), line.rate);
  if (line.rate == brCustom) {
    EXPECT_EQ(port.CustomBaudRate(), line.customRate);
  }
  EXPECT_EQ(port.DataBits(), line.bits);
  EXPECT_EQ(port.StopBits(), line.stop);
  // Beyond the three texts, the settings are fixed: no parity, every event, no flow control, and
  // DTR and RTS disabled.
  EXPECT_EQ(port.Parity().Bits(), prNone);
  EXPECT_FALSE(port.Parity().Check());
  EXPECT_EQ(port.Events(), kAllComEvents);
  EXPECT_FALSE(port.FlowControl().OutCTSFlow());
  EXPECT_FALSE(port.FlowControl().OutDSRFlow());
  EXPECT_EQ(port.FlowControl().ControlDTR(), dtrDisable);
  EXPECT_EQ(port.FlowControl().ControlRTS(), rtsDisable);
  EXPECT_FALSE(port.FlowControl().XonXoffOut());
  EXPECT_FALSE(port.FlowControl().XonXoffIn());
  port.ClosePort();
}

// Rates in the speed table map to their enum value and others to brCustom with the number itself;
// "0x2580" is read as hex, which is 9600.
INSTANTIATE_TEST_SUITE_P(
    SpeedTableBitsAndStopBits, ApplySettings,
    ::testing::Values(Line{"110", "8", "1", br110, 0, dbEight, sbOneStopBit},
                      Line{"9600", "7", "2", br9600, 0, dbSeven, sbTwoStopBits},
                      Line{"14400", "6", "1", br14400, 0, dbSix, sbOneStopBit},
                      Line{"128000", "5", "1.5", br128000, 0, dbFive, sbOne5StopBits},
                      Line{"115200", "9", "1.50", br115200, 0, dbEight, sbTwoStopBits},
                      Line{"56000", "8", "1", brCustom, 56000, dbEight, sbOneStopBit},
                      Line{"256000", "8", "1", brCustom, 256000, dbEight, sbOneStopBit},
                      Line{"0x2580", "8", "1", br9600, 0, dbEight, sbOneStopBit},
                      Line{"31250", "8", " 1", brCustom, 31250, dbEight, sbTwoStopBits}));

TEST(ApplySettingsFailure, ConversionErrorLeavesTheEarlierStepsApplied) {
  serial::FakePlatform fake;
  TComPort port(&fake);
  // A rate of "1.5" throws EConvertError after the port name has been set and before the port is
  // opened.
  EXPECT_THROW(ApplyPortSettings(port, "/dev/ttyA", "1.5", "8", "1"), EConvertError);
  EXPECT_EQ(port.Port(), "/dev/ttyA");
  EXPECT_FALSE(port.Connected());
}

TEST(ApplySettingsFailure, OpenFailureRaisesThePortErrorAndKeepsTheSettings) {
  serial::FakePlatform fake;
  // Every Open on the fake fails with system error 2, which the EComPort below carries as
  // SystemErrorCode.
  fake.FailAlways("Open", 2);
  TComPort port(&fake);
  try {
    ApplyPortSettings(port, "/dev/ttyB", "4800", "7", "2");
    FAIL() << "no error";
  } catch (const EComPort& e) {
    EXPECT_EQ(e.PortErrorCode, 1);
    EXPECT_EQ(e.SystemErrorCode, 2);
  }
  EXPECT_FALSE(port.Connected());
  // Rate and data bits are set before the open, so they remain after it fails.
  EXPECT_EQ(port.BaudRate(), br4800);
  EXPECT_EQ(port.DataBits(), dbSeven);
}

}  // namespace
