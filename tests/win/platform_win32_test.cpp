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

// The device as the system reports it after each setting: the speed, the five timeouts and the
// event mask go to the device unchanged. A speed the device does not keep (under Wine: one its
// terminal layer does not know) is refused, never silently replaced.
TEST(Win32Platform, SettingsReachTheDeviceAsGiven) {
  serial::Platform& platform = serial::Win32Platform();
  serial::Handle handle = serial::kNoHandle;
  ASSERT_EQ(platform.Open(kPort, &handle), 0);
  const HANDLE device = LongToHandle(handle);
  for (const std::uint32_t baud : {9600u, 115200u, 250000u, 1234567u}) {
    serial::DCB dcb;
    dcb.BaudRate = baud;
    dcb.fBinary = true;
    dcb.ByteSize = 8;
    dcb.StopBits = 2;
    const int error = platform.SetLineSettings(handle, dcb);
    if (baud > 115200 && error == ERROR_INVALID_PARAMETER) continue;
    ASSERT_EQ(error, 0) << baud;
    ::DCB state{};
    state.DCBlength = sizeof state;
    ASSERT_TRUE(GetCommState(device, &state));
    EXPECT_EQ(state.BaudRate, baud);
    EXPECT_EQ(state.ByteSize, 8);
    EXPECT_EQ(state.StopBits, TWOSTOPBITS) << baud;
  }
  const serial::CommTimeouts timeouts{serial::kMaxTimeout, 2, 300, 4, 500};
  ASSERT_EQ(platform.SetTimeouts(handle, timeouts), 0);
  COMMTIMEOUTS back{};
  ASSERT_TRUE(GetCommTimeouts(device, &back));
  EXPECT_EQ(back.ReadIntervalTimeout, serial::kMaxTimeout);
  EXPECT_EQ(back.ReadTotalTimeoutMultiplier, 2u);
  EXPECT_EQ(back.ReadTotalTimeoutConstant, 300u);
  EXPECT_EQ(back.WriteTotalTimeoutMultiplier, 4u);
  EXPECT_EQ(back.WriteTotalTimeoutConstant, 500u);
  ASSERT_EQ(platform.SetEventMask(handle, EV_RXCHAR | EV_TXEMPTY), 0);
  std::uint32_t mask = 0;
  ASSERT_EQ(platform.GetEventMask(handle, &mask), 0);
  EXPECT_EQ(mask, EV_RXCHAR | EV_TXEMPTY);
  EXPECT_EQ(platform.Close(handle), 0);
}

// Nobody reads the other end of the line: a large write ends at its deadline with the count that
// got through and no error, and does not hang.
TEST(Win32Platform, APeerThatStopsReadingGivesAShortCountAtTheDeadline) {
  serial::Platform& platform = serial::Win32Platform();
  serial::Handle handle = serial::kNoHandle;
  ASSERT_EQ(platform.Open(kPort, &handle), 0);
  serial::DCB dcb;
  dcb.BaudRate = 115200;
  dcb.fBinary = true;
  ASSERT_EQ(platform.SetLineSettings(handle, dcb), 0);
  serial::CommTimeouts timeouts;
  timeouts.WriteTotalTimeoutConstant = 500;
  ASSERT_EQ(platform.SetTimeouts(handle, timeouts), 0);
  const std::string bytes(1 << 20, 'x');
  const ULONGLONG start = GetTickCount64();
  serial::Transfer write;
  std::size_t done = 0;
  ASSERT_EQ(platform.StartWrite(handle, bytes.data(), bytes.size(), &write, &done), 0);
  EXPECT_EQ(platform.AwaitTransfer(handle, &write, &done), 0);
  EXPECT_LT(done, bytes.size());
  EXPECT_LT(GetTickCount64() - start, 5000u);  // a hang, not a timing: the deadline is 500 ms
  ASSERT_EQ(platform.Purge(handle, PURGE_TXABORT | PURGE_TXCLEAR), 0);
  EXPECT_EQ(platform.Close(handle), 0);
}
