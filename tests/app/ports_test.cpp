#include "app/ports.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "serial/CPort.h"
#include "serial/fakeplatform.h"
#include "support/exceptions.h"
#include "support/stringlist.h"

namespace fs = std::filesystem;

namespace {

// A private folder with a sysfs-like tty class and a virtual ports folder.
class PortFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("appcore-ports-" + std::to_string(getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "tty");
    fs::create_directories(root_ / "ports");
  }
  void TearDown() override { fs::remove_all(root_); }

  // A tty entry; driver: bound to a driver; type: the UART type file ("" for none).
  void Tty(const std::string& name, bool driver, const std::string& type = "") {
    const fs::path dir = root_ / "tty" / name;
    fs::create_directories(dir);
    if (driver) fs::create_directories(dir / "device" / "driver");
    if (!type.empty()) std::ofstream(dir / "type") << type << "\n";
  }
  TPortRoots Roots() const {
    return TPortRoots{(root_ / "tty").string(), (root_ / "ports").string()};
  }
  std::string Ports() const { return (root_ / "ports").string(); }
  static std::vector<std::string> Found(const TPortRoots& roots) {
    TStringList list;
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
  fs::create_symlink("/dev/null", Ports() + "/sim0");           // a character device
  fs::create_symlink("/nonexistent/pts/9", Ports() + "/gone");  // dangling
  std::ofstream(Ports() + "/plainfile") << "x";
  fs::create_symlink(Ports() + "/plainfile", Ports() + "/tofile");
  fs::create_directory(Ports() + "/folder");

  EXPECT_EQ(Found(Roots()), (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyS10", "/dev/ttyUSB0",
                                                      Ports() + "/sim0"}));
}

TEST_F(PortFolders, MissingFoldersListNothing) {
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

TEST_F(PortFolders, EnumportsUsesTheReplaceableRoots) {
  Tty("ttyS5", true, "4");
  const TPortRoots previous = SetPortRoots(Roots());
  TStringList list;
  enumports(list);
  EXPECT_EQ(list.Items(), std::vector<std::string>{"/dev/ttyS5"});
  ResetPortRoots();
  EXPECT_EQ(CurrentPortRoots().SysClassTty, previous.SysClassTty);
}

TEST(VirtualPorts, FolderFollowsXdgRuntimeDirOrTheUserTemporaryFolder) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string keep = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
  EXPECT_EQ(VirtualPortsFolder(), "/run/user/1234/ledtest/ports");
  const std::string fallback = "/tmp/ledtest-" + std::to_string(getuid()) + "/ports";
  setenv("XDG_RUNTIME_DIR", "", 1);
  EXPECT_EQ(VirtualPortsFolder(), fallback);
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(VirtualPortsFolder(), fallback);
  if (saved) setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

TEST(PortSettings, NumericCheckOfTheThreeTexts) {
  EXPECT_TRUE(PortSettingsNumeric("9600", "8", "1.5"));
  EXPECT_FALSE(PortSettingsNumeric("abc", "8", "1"));
  EXPECT_FALSE(PortSettingsNumeric("9600", "", "1"));
  EXPECT_FALSE(PortSettingsNumeric("9600", "8", "1 "));
  EXPECT_THROW(PortSettingsNumeric("1e5000", "8", "1"), EOverflow);
}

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
  EXPECT_THROW(ApplyPortSettings(port, "/dev/ttyA", "1.5", "8", "1"), EConvertError);
  EXPECT_EQ(port.Port(), "/dev/ttyA");
  EXPECT_FALSE(port.Connected());
}

TEST(ApplySettingsFailure, OpenFailureRaisesThePortErrorAndKeepsTheSettings) {
  serial::FakePlatform fake;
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
  EXPECT_EQ(port.BaudRate(), br4800);
  EXPECT_EQ(port.DataBits(), dbSeven);
}

}  // namespace
