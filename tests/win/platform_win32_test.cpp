// The Win32 backend of the serial seam on a real COM port: under Wine, COM6 is a pseudo-terminal
// (tests/win/comport.sh). Names that are no port, a second opener, handles across many open/close
// cycles, and the event wait on a port without modem lines, fed from the pair's other end.
// The seam's constants before <windows.h>, which defines the same names as macros.
#include "serial/platform.h"
// clang-format off
#include <windows.h>
// clang-format on

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>

namespace {

constexpr const char* kPort = "COM6";

// The other end of COM6's pair of pseudo-terminals, opened as a file through Wine's Z: drive.
const std::string kPeer = "Z:" LEDTEST_BUILD_DIR "/comport/b";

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

// The event wait on a port without modem lines (Wine cannot wait for events on a pseudo-terminal,
// whatever the mask: the backend looks for them itself). With every event asked for, as the
// component asks: bytes from the other end wake it with a received-character event and are read
// whole; a write gives transmit-empty; input that nobody reads is reported once, not again at each
// wait, until more comes; the stop signal ends a wait.
TEST(Win32Platform, TheEventWaitReportsWhatArrivesOnAPortWithoutModemLines) {
  serial::Platform& platform = serial::Win32Platform();
  serial::Handle handle = serial::kNoHandle;
  ASSERT_EQ(platform.Open(kPort, &handle), 0);
  serial::Signal stop = serial::kNoSignal;
  ASSERT_EQ(platform.CreateSignal(&stop), 0);
  const HANDLE peer = CreateFileA(kPeer.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  // One wait at a time, on a thread of its own: the events it ended with, 0 for an end without
  // events. At the end (also after a failed assertion) the stop signal ends a wait still running.
  std::future<std::uint32_t> wait;
  struct Cleanup {
    std::function<void()> run;
    ~Cleanup() { run(); }
  } cleanup{[&] {
    platform.SetSignal(stop);
    if (wait.valid()) wait.wait();
    if (peer != INVALID_HANDLE_VALUE) CloseHandle(peer);
    platform.CloseSignal(stop);
    platform.Close(handle);
  }};
  ASSERT_NE(peer, INVALID_HANDLE_VALUE) << kPeer << ": " << GetLastError();
  // A read at the other end returns what has come within 200 ms.
  COMMTIMEOUTS peerTimeouts{MAXDWORD, MAXDWORD, 200, 0, 1000};
  ASSERT_TRUE(SetCommTimeouts(peer, &peerTimeouts)) << GetLastError();
  constexpr std::uint32_t kRunning = 0xFFFFFFFFu;
  auto startWait = [&] {
    wait = std::async(std::launch::async, [&] {
      std::uint32_t events = 0;
      return platform.WaitEvent(handle, stop, &events) == serial::WaitOutcome::Events ? events : 0u;
    });
  };
  // What the wait ended with within ms, kRunning while it goes on.
  auto ended = [&](int ms) {
    return wait.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready ? wait.get()
                                                                                     : kRunning;
  };
  auto fromPeer = [&](const std::string& bytes) {
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(peer, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    EXPECT_EQ(written, bytes.size());
  };
  auto readAll = [&] {
    char buffer[64];
    serial::Transfer read;
    std::size_t done = 0;
    EXPECT_EQ(platform.StartRead(handle, buffer, sizeof buffer, &read, &done), 0);
    EXPECT_EQ(platform.AwaitTransfer(handle, &read, &done), 0);
    return std::string(buffer, done);
  };

  serial::DCB dcb;
  dcb.BaudRate = 115200;
  dcb.fBinary = true;
  ASSERT_EQ(platform.SetLineSettings(handle, dcb), 0);
  serial::CommTimeouts timeouts;
  timeouts.ReadIntervalTimeout = serial::kMaxTimeout;  // a read takes what is there
  timeouts.WriteTotalTimeoutConstant = 1000;
  ASSERT_EQ(platform.SetTimeouts(handle, timeouts), 0);
  ASSERT_EQ(platform.Purge(handle, PURGE_RXCLEAR | PURGE_TXCLEAR), 0);
  const std::uint32_t all = EV_RXCHAR | EV_RXFLAG | EV_TXEMPTY | EV_CTS | EV_DSR | EV_RLSD |
                            EV_BREAK | EV_ERR | EV_RING | EV_RX80FULL;
  ASSERT_EQ(platform.SetEventMask(handle, all), 0);

  startWait();
  EXPECT_EQ(ended(200), kRunning) << "the wait ended with nothing arrived";
  fromPeer("hello");
  EXPECT_EQ(ended(5000), static_cast<std::uint32_t>(EV_RXCHAR));
  EXPECT_EQ(readAll(), "hello");

  const std::string bytes = "to the peer";
  serial::Transfer write;
  std::size_t done = 0;
  ASSERT_EQ(platform.StartWrite(handle, bytes.data(), bytes.size(), &write, &done), 0);
  ASSERT_EQ(platform.AwaitTransfer(handle, &write, &done), 0);
  startWait();
  EXPECT_EQ(ended(5000), static_cast<std::uint32_t>(EV_TXEMPTY));
  // The bytes reach the other end, after what the tests before wrote to COM6 and is still on its
  // way there.
  std::string got;
  for (const ULONGLONG until = GetTickCount64() + 5000; GetTickCount64() < until;) {
    char buffer[4096];
    DWORD read = 0;
    if (!ReadFile(peer, buffer, sizeof buffer, &read, nullptr)) break;
    got.append(buffer, read);
    if (got.size() >= bytes.size() &&
        got.compare(got.size() - bytes.size(), bytes.size(), bytes) == 0)
      break;
  }
  ASSERT_GE(got.size(), bytes.size());
  EXPECT_EQ(got.substr(got.size() - bytes.size()), bytes);

  // Unread input is told once; more input is told again.
  fromPeer("ab");
  startWait();
  EXPECT_EQ(ended(5000), static_cast<std::uint32_t>(EV_RXCHAR));
  startWait();
  EXPECT_EQ(ended(300), kRunning) << "the same input told twice";
  fromPeer("c");
  EXPECT_EQ(ended(5000), static_cast<std::uint32_t>(EV_RXCHAR));
  EXPECT_EQ(readAll(), "abc");

  // The stop signal ends a wait with nothing to tell.
  startWait();
  EXPECT_EQ(ended(100), kRunning);
  ASSERT_EQ(platform.SetSignal(stop), 0);
  EXPECT_EQ(ended(5000), 0u);
}
