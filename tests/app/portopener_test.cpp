#include "app/portopener.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/virtuallinks.h"
#include "serial/CPort.h"
#include "tests/doubles/fakeplatform.h"

namespace fs = std::filesystem;

namespace {

// Ports to list in the advice: none.
const TPortRoots kNoPorts{"/nonexistent/tty", "/nonexistent/ports", false};

int LineRecords(serial::FakePlatform& fake) {
  int count = 0;
  for (const std::string& name : fake.CallNames()) count += name == "SetLineSettings" ? 1 : 0;
  return count;
}

struct OpenCase {
  TPortSettingTexts texts;
  const char* shortForm;
};

TEST(PortOpener, OpensAndReportsTheShortFormOfTheSettings) {
  const OpenCase cases[] = {
      {{"9600", "8", "1"}, "9600 8N1"},
      {{"56000", "7", "2"}, "56000 7N2"},  // a speed outside the table
      {{"128000", "5", "1.5"}, "128000 5N1.5"},
      {{"115200", "9", "1.50"}, "115200 8N2"},  // as the port takes the texts
  };
  for (const TSettingsCheck check : {TSettingsCheck::Full, TSettingsCheck::NumbersOnly}) {
    for (const OpenCase& c : cases) {
      SCOPED_TRACE(c.shortForm);
      serial::FakePlatform fake;
      TComPort port(&fake);
      const TOpenReport report = OpenPortWith(port, "/dev/ttyFAKE", c.texts, check, &kNoPorts);
      EXPECT_EQ(report.Result, TOpenResult::Opened);
      EXPECT_EQ(report.LineSettings, c.shortForm);
      EXPECT_TRUE(port.Connected());
      EXPECT_TRUE(report.Refusal.empty() && report.Error.empty() && !report.Stale);
    }
  }
}

struct RefusedCase {
  TPortSettingTexts texts;
  const char* refusal;
};

// The full check refuses before the port is touched: a closed port stays closed, an open one keeps
// its settings and says which.
TEST(PortOpener, TheFullCheckRefusesWithoutTouchingThePort) {
  const RefusedCase cases[] = {
      {{"0", "8", "1"}, "BaudRate 0 is out of range: a speed is 1 to 2147483647 bits per second"},
      {{"-5", "8", "1"}, "BaudRate -5 is out of range: a speed is 1 to 2147483647 bits per second"},
      {{"2147483648", "8", "1"},
       "BaudRate 2147483648 is out of range: a speed is 1 to 2147483647 bits per second"},
      {{"abc", "8", "1"}, "BaudRate abc is not a number"},
      {{"9600", "8", "1.5"}, "StopBits 1.5 needs 5 data bits, not 8"},
      {{"9600", "8", "1", "2", "1"}, "DTR 2 is not 0 (low) or 1 (high)"},
      {{"9600", "8", "1", "0", "high"}, "RTS high is not 0 (low) or 1 (high)"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.refusal);
    serial::FakePlatform fake;
    TComPort port(&fake);
    TOpenReport report = OpenPortWith(port, "/dev/ttyFAKE", c.texts, TSettingsCheck::Full);
    EXPECT_EQ(report.Result, TOpenResult::Refused);
    EXPECT_EQ(report.Refusal, c.refusal);
    EXPECT_FALSE(report.KeptOpen);
    EXPECT_FALSE(port.Connected());
    EXPECT_TRUE(fake.Calls().empty());

    ASSERT_EQ(OpenPortWith(port, "/dev/ttyFAKE", {"19200", "7", "2"}, TSettingsCheck::Full).Result,
              TOpenResult::Opened);
    fake.ClearCalls();
    report = OpenPortWith(port, "/dev/ttyOTHER", c.texts, TSettingsCheck::Full);
    EXPECT_EQ(report.Result, TOpenResult::Refused);
    EXPECT_EQ(report.Refusal, c.refusal);
    EXPECT_TRUE(report.KeptOpen);
    EXPECT_EQ(report.LineSettings, "19200 7N2");
    EXPECT_EQ(port.Port(), "/dev/ttyFAKE");
    EXPECT_TRUE(fake.Calls().empty());
  }
}

// ledsend's check: only a text that is no number is refused; the device (or the conversion)
// judges the rest, and the report says why it failed.
TEST(PortOpener, TheNumbersOnlyCheckLeavesTheRestToTheDevice) {
  serial::FakePlatform fake;
  TComPort port(&fake);
  TOpenReport report =
      OpenPortWith(port, "/dev/ttyFAKE", {"9600", "8", "one"}, TSettingsCheck::NumbersOnly);
  EXPECT_EQ(report.Result, TOpenResult::Refused);
  EXPECT_EQ(report.Refusal, "StopBits one is not a number");
  report =
      OpenPortWith(port, "/dev/ttyFAKE", {"0", "8", "1", "", "-1"}, TSettingsCheck::NumbersOnly);
  EXPECT_EQ(report.Result, TOpenResult::Refused);
  EXPECT_EQ(report.Refusal, "RTS -1 is not 0 (low) or 1 (high)");
  EXPECT_TRUE(fake.Calls().empty());

  report =
      OpenPortWith(port, "/dev/ttyFAKE", {"2147483648", "8", "1"}, TSettingsCheck::NumbersOnly);
  EXPECT_EQ(report.Result, TOpenResult::Failed);
  EXPECT_EQ(report.Error, "'2147483648' is not a valid integer value");
  EXPECT_FALSE(report.NeedsFiveDataBits);
  EXPECT_TRUE(fake.Calls().empty());
  EXPECT_FALSE(port.Connected());

  fake.FailAlways("SetLineSettings", EINVAL);
  report = OpenPortWith(port, "/dev/ttyFAKE", {"9600", " 8", "1.5"}, TSettingsCheck::NumbersOnly,
                        &kNoPorts);
  EXPECT_EQ(report.Result, TOpenResult::Failed);
  EXPECT_EQ(report.Error, "SetCommState function failed (win error code: 22)");
  EXPECT_TRUE(report.NeedsFiveDataBits);
  EXPECT_FALSE(report.KeptOpen);
  EXPECT_FALSE(port.Connected());
  EXPECT_EQ(fake.OpenDevices(), 0);
}

struct LevelCase {
  const char* dtr;
  const char* rts;
  int dtrControl;  // in the record: 0 low, 1 high
  int rtsControl;
};

// The model's levels are part of the one record the device gets as it opens (no record with other
// levels before it), and a change reaches an open port as one record.
TEST(PortOpener, TheModemLineLevelsGoWithTheLineRecord) {
  const LevelCase cases[] = {
      {"", "", 0, 0},  // not given: low, as without the keys
      {"1", "", 1, 0},
      {"0", "1", 0, 1},
      {" 1 ", "1", 1, 1},
  };
  for (const TSettingsCheck check : {TSettingsCheck::Full, TSettingsCheck::NumbersOnly}) {
    for (const LevelCase& c : cases) {
      SCOPED_TRACE(std::string("DTR=") + c.dtr + " RTS=" + c.rts);
      serial::FakePlatform fake;
      TComPort port(&fake);
      ASSERT_EQ(OpenPortWith(port, "/dev/ttyFAKE", {"9600", "8", "1", c.dtr, c.rts}, check).Result,
                TOpenResult::Opened);
      std::vector<serial::DCB> records;
      for (const serial::FakeCall& call : fake.Calls()) {
        if (call.Name == "SetLineSettings") records.push_back(call.Dcb);
      }
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(records[0].fDtrControl, c.dtrControl);
      EXPECT_EQ(records[0].fRtsControl, c.rtsControl);

      // Both lines the other way on the open port: one record.
      fake.ClearCalls();
      const char* dtr = c.dtrControl != 0 ? "0" : "1";
      const char* rts = c.rtsControl != 0 ? "" : "1";
      ASSERT_EQ(OpenPortWith(port, "/dev/ttyFAKE", {"9600", "8", "1", dtr, rts}, check).Result,
                TOpenResult::Opened);
      const std::vector<serial::FakeCall> calls = fake.Calls();
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].Name, "SetLineSettings");
      EXPECT_EQ(calls[0].Dcb.fDtrControl, 1 - c.dtrControl);
      EXPECT_EQ(calls[0].Dcb.fRtsControl, 1 - c.rtsControl);
    }
  }
}

// A device that refuses a new record while open keeps the old one, and the report names both.
TEST(PortOpener, ARefusedRecordKeepsThePortOpenWithItsOldSettings) {
  serial::FakePlatform fake;
  TComPort port(&fake);
  ASSERT_EQ(OpenPortWith(port, "/dev/ttyFAKE", {"9600", "8", "1"}, TSettingsCheck::Full).Result,
            TOpenResult::Opened);
  const int records = LineRecords(fake);
  fake.FailNext("SetLineSettings", EINVAL);
  const TOpenReport report =
      OpenPortWith(port, "/dev/ttyFAKE", {"4800", "7", "2"}, TSettingsCheck::Full, &kNoPorts);
  EXPECT_EQ(report.Result, TOpenResult::Failed);
  EXPECT_EQ(LineRecords(fake), records + 1);  // one record asked, refused as a whole
  EXPECT_TRUE(report.KeptOpen);
  EXPECT_EQ(report.LineSettings, "9600 8N1");
  EXPECT_EQ(report.Refusal, "Line settings 4800 7N2 refused; the port keeps 9600 8N1");
  EXPECT_EQ(report.Error, "SetCommState function failed (win error code: 22)");
  EXPECT_EQ(report.Advice, "Invalid argument.");
  EXPECT_TRUE(port.Connected());
  EXPECT_EQ(port.BaudRate(), br9600);
}

// A failed open leaves the port closed (also one that was open under another name), with the
// error and the advice; a stale link and a text beyond the floating range never reach the device.
TEST(PortOpener, AFailedOpenLeavesThePortClosedAndSaysWhy) {
  serial::FakePlatform fake;
  TComPort port(&fake);
  ASSERT_EQ(OpenPortWith(port, "/dev/ttyFAKE", {"9600", "8", "1"}, TSettingsCheck::Full).Result,
            TOpenResult::Opened);
  fake.FailAlways("Open", ENOENT);
  TOpenReport report =
      OpenPortWith(port, "/dev/ttyGONE", {"9600", "8", "1"}, TSettingsCheck::Full, &kNoPorts);
  EXPECT_EQ(report.Result, TOpenResult::Failed);
  EXPECT_FALSE(report.KeptOpen);
  EXPECT_TRUE(report.LineSettings.empty() && report.Refusal.empty());
  EXPECT_EQ(report.Error, "Unable to open com port (win error code: 2)");
  EXPECT_EQ(report.Advice, "No such file or directory. Unplugged? No serial ports are found.");
  EXPECT_FALSE(port.Connected());
  fake.ClearFailures();
  fake.ClearCalls();

  report = OpenPortWith(port, "/dev/ttyFAKE", {"1e5000", "8", "1"}, TSettingsCheck::NumbersOnly);
  EXPECT_EQ(report.Result, TOpenResult::Failed);
  EXPECT_EQ(report.Error, "Floating point overflow");
  EXPECT_TRUE(report.Advice.empty());

  const fs::path folder = fs::temp_directory_path() / ("portopener-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string link = (folder / "ended").string();
  fs::create_symlink("/dev/null", link);
  std::ofstream(LinkLockPath(link)) << "";  // left behind by a virtual display that was killed
  report = OpenPortWith(port, link, {"9600", "8", "1"}, TSettingsCheck::Full);
  EXPECT_EQ(report.Result, TOpenResult::Failed);
  EXPECT_TRUE(report.Stale);
  EXPECT_EQ(report.Error,
            link + " is a stale link: the virtual display that published it has ended");
  EXPECT_TRUE(fake.Calls().empty());
  fs::remove_all(folder);
}

}  // namespace
