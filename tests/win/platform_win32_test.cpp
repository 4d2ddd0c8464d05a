// The Win32 backend of the serial seam on a real COM port: under Wine, COM6 is a pseudo-terminal
// (tests/win/comport.sh). Names that are no port, a second opener, and handles across many
// open/close cycles.
// The seam's constants before <windows.h>, which defines the same names as macros.
#include "serial/platform.h"
// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kPort = "COM6";

DWORD HandleCount() {
  DWORD count = 0;
  GetProcessHandleCount(GetCurrentProcess(), &count);
  return count;
}

TEST(Win32Platform, OpenRefusesNamesThatAreNoPortAndKeepsNoHandle) {
  struct Case {
    const char* name;
    int error;  // the GetLastError() value expected, 0: any failure
  };
  const Case cases[] = {
      {"COM99", ERROR_FILE_NOT_FOUND},
      {"NUL", 0},  // opens, but GetCommState refuses it
      {"C:\\x", 0},
      {"", ERROR_FILE_NOT_FOUND},
  };
  serial::Platform& platform = serial::Win32Platform();
  const DWORD before = HandleCount();
  for (const Case& c : cases) {
    serial::Handle handle = 0;
    const int error = platform.Open(c.name, &handle);
    EXPECT_NE(error, 0) << c.name;
    if (c.error != 0) {
      EXPECT_EQ(error, c.error) << c.name;
    }
    EXPECT_EQ(handle, serial::kNoHandle) << c.name;
  }
  EXPECT_EQ(HandleCount(), before);
}

TEST(Win32Platform, SecondOpenIsRefusedWithTheSharingError) {
  serial::Platform& platform = serial::Win32Platform();
  serial::Handle first = serial::kNoHandle;
  ASSERT_EQ(platform.Open(kPort, &first), 0) << "no pseudo-terminal behind " << kPort;
  serial::Handle second = serial::kNoHandle;
  const int error = platform.Open(kPort, &second);
  EXPECT_TRUE(error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) << error;
  EXPECT_EQ(second, serial::kNoHandle);
  EXPECT_EQ(platform.Close(first), 0);
  ASSERT_EQ(platform.Open(kPort, &second), 0);  // free again once closed
  EXPECT_EQ(platform.Close(second), 0);
}

TEST(Win32Platform, AThousandOpenCloseCyclesLeaveNoHandle) {
  serial::Platform& platform = serial::Win32Platform();
  serial::Handle handle = serial::kNoHandle;
  ASSERT_EQ(platform.Open(kPort, &handle), 0);  // the first open's one-time allocations
  ASSERT_EQ(platform.Close(handle), 0);
  const DWORD before = HandleCount();
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(platform.Open(kPort, &handle), 0) << i;
    serial::DCB dcb;
    dcb.BaudRate = 9600;
    dcb.fBinary = true;
    ASSERT_EQ(platform.SetLineSettings(handle, dcb), 0) << i;
    std::uint32_t status = 1;
    ASSERT_EQ(platform.GetModemStatus(handle, &status), 0) << i;  // no modem lines: all off
    EXPECT_EQ(status, 0u);
    ASSERT_EQ(platform.Close(handle), 0) << i;
  }
  EXPECT_EQ(HandleCount(), before);
}

TEST(Win32Platform, AWriteReachesThePortAndAReadEndsAtItsTimeout) {
  serial::Platform& platform = serial::Win32Platform();
  serial::Handle handle = serial::kNoHandle;
  ASSERT_EQ(platform.Open(kPort, &handle), 0);
  serial::DCB dcb;
  dcb.BaudRate = 115200;
  dcb.fBinary = true;
  ASSERT_EQ(platform.SetLineSettings(handle, dcb), 0);
  serial::CommTimeouts timeouts;
  timeouts.ReadTotalTimeoutConstant = 100;
  timeouts.WriteTotalTimeoutConstant = 1000;
  ASSERT_EQ(platform.SetTimeouts(handle, timeouts), 0);
  const std::string bytes = "0123456789abcdef";
  serial::Transfer write;
  std::size_t done = 0;
  ASSERT_EQ(platform.StartWrite(handle, bytes.data(), bytes.size(), &write, &done), 0);
  ASSERT_EQ(platform.AwaitTransfer(handle, &write, &done), 0);
  EXPECT_EQ(done, bytes.size());
  char buffer[8];
  serial::Transfer read;
  ASSERT_EQ(platform.StartRead(handle, buffer, sizeof buffer, &read, &done), 0);
  ASSERT_EQ(platform.AwaitTransfer(handle, &read, &done), 0);
  EXPECT_EQ(done, 0u);  // nothing came back: the read ended at its constant
  EXPECT_EQ(platform.Close(handle), 0);
}

}  // namespace
