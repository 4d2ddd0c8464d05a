// The advice after a port error: what the system says and what to do, and only the advice that
// fits what happened to the port.
#include "app/portadvice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "serial/devicecheck.h"

namespace {

bool Has(const AnsiString& text, const std::string& part) {
  return text.find(part) != AnsiString::npos;
}

const TPortRoots kNoPorts{"", ""};

TEST(PortAdvice, DeviceDisconnectedOnlyForADeviceThatWentAway) {
  struct Case {
    int step;
    int error;
    bool lost;
    bool disconnected;
  };
  const Case cases[] = {
      {2, EBADF, false, false},  // a send on a port that never opened
      {3, EBADF, false, false},
      {2, EBADF, true, true},  // the device went away and the port was closed
      {2, EIO, false, true},   // the write met the vanished device
      {2, ENXIO, false, true},
      {3, EIO, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.step) + "/" + std::to_string(c.error) + "/" +
                 std::to_string(c.lost));
    const AnsiString advice =
        PortErrorAdvice(c.step, "/dev/ttyLedtestNone", c.error, &kNoPorts, c.lost);
    EXPECT_EQ(Has(advice, "Device disconnected."), c.disconnected) << advice;
    if (c.error == EBADF && !c.lost) {
      EXPECT_TRUE(Has(advice, "The port is not open.")) << advice;
    }
  }
}

TEST(PortAdvice, ARefusedNameSaysWhatItIs) {
  EXPECT_TRUE(Has(PortErrorAdvice(1, "/dev/ptmx", ENOTTY, &kNoPorts),
                  "is not a serial port: it is a console or terminal of this machine."));
  EXPECT_TRUE(Has(PortErrorAdvice(1, "/tmp", ENOTTY, &kNoPorts), "not a character device"));
  // The machine's own console devices (looked at, never opened).
  for (const AnsiString& console : serial::SystemConsoleNames()) {
    const AnsiString path = "/dev/" + console;
    if (!std::filesystem::exists(path) ||
        serial::CheckSerialDevice(path) == serial::TDeviceRefusal::NotSerialTerminal) {
      continue;
    }
    EXPECT_EQ(PortErrorAdvice(1, path, ENOTTY, &kNoPorts),
              path + " is not a display: it is the system console.");
  }
}

}  // namespace
