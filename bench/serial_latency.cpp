// 16-byte write latency through the serial platform seam, on any backend: the bytes are written
// to one port and read back from another that is the other end of the same line (here: the two
// pseudo-terminals of one socat pair, which Wine shows as two COM ports). The time from the start
// of the write to the last byte read, for ROUNDS rounds: median and 99th percentile in
// microseconds. Built for Linux (posix backend) and Windows (Win32 backend) alike; run by
// bench/wine.sh, which sets up the pair. It measures, it never asserts.
// Usage: bench_serial_latency WRITE_PORT READ_PORT [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "serial/platform.h"

namespace {

int Fail(const char* what, int error) {
  std::fprintf(stderr, "%s failed: %d\n", what, error);
  return 1;
}

int OpenLine(serial::Platform& p, const char* name, serial::Handle* handle) {
  if (int e = p.Open(name, handle)) return e;
  serial::DCB dcb;
  dcb.BaudRate = 115200;
  dcb.fBinary = true;
  if (int e = p.SetLineSettings(*handle, dcb)) return e;
  serial::CommTimeouts timeouts;
  timeouts.ReadTotalTimeoutConstant = 1000;
  timeouts.WriteTotalTimeoutConstant = 1000;
  return p.SetTimeouts(*handle, timeouts);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s WRITE_PORT READ_PORT [ROUNDS]\n", argv[0]);
    return 2;
  }
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 200;
  serial::Platform& p = serial::DefaultPlatform();
  serial::Handle out = serial::kNoHandle, in = serial::kNoHandle;
  if (int e = OpenLine(p, argv[1], &out)) return Fail("open of the write port", e);
  if (int e = OpenLine(p, argv[2], &in)) return Fail("open of the read port", e);
  const std::string bytes = "0123456789ABCDEF";
  std::vector<double> us;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    serial::Transfer write;
    std::size_t done = 0;
    if (int e = p.StartWrite(out, bytes.data(), bytes.size(), &write, &done)) {
      return Fail("write", e);
    }
    if (int e = p.AwaitTransfer(out, &write, &done)) return Fail("write", e);
    char buffer[16];
    std::size_t got = 0;
    while (got < sizeof buffer) {
      serial::Transfer read;
      if (int e = p.StartRead(in, buffer + got, sizeof buffer - got, &read, &done)) {
        return Fail("read", e);
      }
      if (int e = p.AwaitTransfer(in, &read, &done)) return Fail("read", e);
      if (done == 0) return Fail("read (nothing came within 1 s)", 0);
      got += done;
    }
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  p.Close(out);
  p.Close(in);
  std::sort(us.begin(), us.end());
  std::printf("16-byte write to read: median %.0f us, p99 %.0f us over %d rounds\n",
              us[us.size() / 2], us[std::min(us.size() - 1, us.size() * 99 / 100)], rounds);
  return 0;
}
