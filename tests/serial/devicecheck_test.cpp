// Device names that are refused before anything opens them, and the terminal settings a port had
// before the open coming back at the close. Real device nodes and pseudo-terminals.
#include "serial/devicecheck.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "serial/CPort.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
  std::string path;
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "devicecheck-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

// The error number of opening name with the component, 0 when it opened.
int OpenError(const AnsiString& name) {
  TComPort port;
  port.SetEvents(TComEvents());
  port.SetPort(name);
  try {
    port.OpenPort();
  } catch (const EComPort& e) {
    EXPECT_EQ(e.PortErrorCode, 1);
    return e.SystemErrorCode;
  }
  port.ClosePort();
  return 0;
}

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace

TEST(DeviceCheck, NamesThatAreNoSerialLineAreRefusedWithoutOpening) {
  TempDir dir;
  const std::string file = dir.path + "/file";
  const std::string fifo = dir.path + "/fifo";
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/ptmx", dir.path + "/link-to-ptmx");

  struct Case {
    std::string name;
    serial::TDeviceRefusal refusal;
  };
  std::vector<Case> cases = {
      {file, serial::TDeviceRefusal::NotCharacterDevice},
      {dir.path, serial::TDeviceRefusal::NotCharacterDevice},
      // A pipe would block or be written to if it were opened.
      {fifo, serial::TDeviceRefusal::NotCharacterDevice},
      {"/dev/ptmx", serial::TDeviceRefusal::NotSerialTerminal},
      {"ptmx", serial::TDeviceRefusal::NotSerialTerminal},
      {dir.path + "/link-to-ptmx", serial::TDeviceRefusal::NotSerialTerminal},
  };
  for (const char* name : {"/dev/tty", "/dev/console"}) {
    if (fs::exists(name)) cases.push_back({name, serial::TDeviceRefusal::NotSerialTerminal});
  }
  // Virtual consoles by their device numbers: 4:0 and 4:63 are consoles, 4:64 is the first
  // ttyS port and is not refused. Making nodes needs the right to do so.
  const std::string tty0 = dir.path + "/tty0";
  if (mknod(tty0.c_str(), S_IFCHR | 0600, makedev(4, 0)) == 0) {
    const std::string tty63 = dir.path + "/tty63";
    const std::string ttyS0 = dir.path + "/ttyS0";
    ASSERT_EQ(mknod(tty63.c_str(), S_IFCHR | 0600, makedev(4, 63)), 0);
    ASSERT_EQ(mknod(ttyS0.c_str(), S_IFCHR | 0600, makedev(4, 64)), 0);
    cases.push_back({tty0, serial::TDeviceRefusal::NotSerialTerminal});
    cases.push_back({tty63, serial::TDeviceRefusal::NotSerialTerminal});
    cases.push_back({ttyS0, serial::TDeviceRefusal::None});
  } else {
    std::printf("virtual console nodes not made (%s): tty0/tty63 cases left out\n",
                std::strerror(errno));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A tty class that names no system console (this machine's may be ttyS0, 4:64).
    EXPECT_EQ(serial::CheckSerialDevice(c.name, dir.path + "/no-tty-class"), c.refusal);
    if (c.refusal != serial::TDeviceRefusal::None) {
      EXPECT_EQ(OpenError(c.name), ENOTTY);
    }
  }
  // A pipe's writer would have met a reader had the pipe been opened.
  EXPECT_EQ(open(fifo.c_str(), O_WRONLY | O_NONBLOCK), -1);
  EXPECT_EQ(errno, ENXIO);
  // Names that lead nowhere are not refused here: opening says why.
  EXPECT_EQ(serial::CheckSerialDevice("/dev/ttyNoSuchDevice"), serial::TDeviceRefusal::None);
  EXPECT_EQ(OpenError("/dev/ttyNoSuchDevice"), ENOENT);
  EXPECT_EQ(serial::CheckSerialDevice(std::string(100000, 'x')), serial::TDeviceRefusal::None);
  EXPECT_EQ(OpenError(std::string(100000, 'x')), ENAMETOOLONG);
}

// The devices the system console writes to are refused like /dev/console, by device number (a
// link to one too), with the tty class given: a folder of the test's own names a pseudo-terminal
// as the console. The machine's own console devices are refused as well (looked at, never opened).
TEST(DeviceCheck, TheSystemConsoleIsRefusedByDeviceNumber) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  struct stat st {};
  ASSERT_EQ(stat(name, &st), 0);
  TempDir ttyClass;
  fs::create_directories(ttyClass.path + "/console");
  fs::create_directories(ttyClass.path + "/ttyFake0");
  std::FILE* active = std::fopen((ttyClass.path + "/console/active").c_str(), "w");
  ASSERT_NE(active, nullptr);
  std::fprintf(active, "tty0 ttyFake0 ../escape\n");
  std::fclose(active);
  std::FILE* dev = std::fopen((ttyClass.path + "/ttyFake0/dev").c_str(), "w");
  ASSERT_NE(dev, nullptr);
  std::fprintf(dev, "%u:%u\n", major(st.st_rdev), minor(st.st_rdev));
  std::fclose(dev);
  TempDir links;
  fs::create_symlink(name, links.path + "/byhand");

  EXPECT_EQ(serial::SystemConsoleNames(ttyClass.path),
            (std::vector<AnsiString>{"tty0", "ttyFake0"}));
  EXPECT_EQ(serial::CheckSerialDevice(name, ttyClass.path), serial::TDeviceRefusal::SystemConsole);
  EXPECT_EQ(serial::CheckSerialDevice(links.path + "/byhand", ttyClass.path),
            serial::TDeviceRefusal::SystemConsole);
  EXPECT_EQ(serial::CheckSerialDevice(name, links.path), serial::TDeviceRefusal::None);
  EXPECT_TRUE(serial::SystemConsoleNames(links.path + "/none").empty());

  for (const AnsiString& console : serial::SystemConsoleNames()) {
    SCOPED_TRACE(console);
    if (!fs::exists("/dev/" + console)) continue;
    EXPECT_NE(serial::CheckSerialDevice("/dev/" + console), serial::TDeviceRefusal::None);
  }
  close(slave);
  close(master);
}

TEST(DeviceCheck, APseudoTerminalIsASerialLine) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  EXPECT_EQ(serial::CheckSerialDevice(name), serial::TDeviceRefusal::None);
  struct stat st {};
  ASSERT_EQ(stat(name, &st), 0);
  EXPECT_EQ(serial::DeviceIdentity(name), static_cast<std::uint64_t>(st.st_rdev));
  EXPECT_EQ(serial::DeviceIdentity("/dev/ttyNoSuchDevice"), 0u);
  EXPECT_EQ(OpenError(name), 0);
  close(slave);
  close(master);
}

// The settings the device had before the open are back after the close, whatever the port set
// meanwhile (raw mode, another speed, other data and stop bits), for cooked and raw starting
// points.
TEST(DeviceCheck, TerminalSettingsBeforeOpenAreBackAfterClose) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  termios cooked{};
  ASSERT_EQ(tcgetattr(slave, &cooked), 0);
  cfsetspeed(&cooked, B4800);
  termios raw = cooked;
  cfmakeraw(&raw);
  cfsetspeed(&raw, B115200);
  for (const termios& start : {cooked, raw}) {
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &start), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    {
      TComPort port;
      port.SetEvents(TComEvents());
      port.SetPort(name);
      port.SetBaudRate(br9600);
      port.SetDataBits(dbSeven);
      port.SetStopBits(sbTwoStopBits);
      port.OpenPort();
      termios during{};
      ASSERT_EQ(tcgetattr(slave, &during), 0);
      EXPECT_FALSE(SameSettings(before, during));
      EXPECT_EQ(port.WriteText("ABC"), 3);
      port.ClosePort();
    }
    termios after{};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_TRUE(SameSettings(before, after));
    // The close restored without flushing: what was written waits for the peer.
    char buffer[16] = {};
    EXPECT_EQ(read(master, buffer, sizeof buffer), 3);
  }
  close(slave);
  close(master);
}
