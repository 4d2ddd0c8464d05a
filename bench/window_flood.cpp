// What a display that floods its line costs the window: the window's open port receives 115200
// bit/s (8N1: 11,520 bytes a second) for 10 s with the monitor shown, and the window's CPU time and
// memory over those seconds are measured.
//
//   bench_window_flood      (offscreen unless QT_QPA_PLATFORM says otherwise)
//
// The real window on the framed four-row model (models/framed4.ini) opens its only port, a
// pseudo-terminal; "Monitor" is down (but see monitor:0) and the window paints on the offscreen
// screen. A peer thread writes to the pty's master side at the line's rate, paced by the clock
// (what is owed by now is written at each turn), in the case's shape (mode):
//   0 idle     nothing is written: the window's own cost while it waits
//   1 frames   the sign's status frames (02 01 03 00 53 0F 04 CRC CRC 03) one after the other, in
//              a piece every 10 ms: the line falls idle between pieces for longer than the burst
//              gap (5 ms), so each piece is a burst of its own, a monitor line (100 a second)
//   2 garbage  random bytes that are no frame at all, in the same pieces
//   3 steady   the same frames in a piece every millisecond: the line never falls idle for the
//              burst gap, so the window cuts one endless burst at its bound (a line per 4096 bytes)
// seconds: how long the flood lasts, 10; garbage also for 200 s, its second half past the
// monitor's line bound (10,000 lines at 100 a second), where the memory must stop growing.
// monitor: 1, "Monitor" down as above; 0, the frames with the monitor hidden (it still records
// every line, but draws none), for comparison.
// Counters: cpu_pct, the window process's CPU time (getrusage RUSAGE_SELF, user + system, less the
// peer thread's own CPU time) over the flood as a percentage of one core; ui_pct, the share of it
// spent by the user-interface thread; rss_growth_kb and heap_growth_kb (mallinfo2, the heap in
// use, mapped blocks included), from the flood's start to its end, and heap_growth_late_kb over its
// second half only (a bounded window stops growing once its lines are few enough or at its line
// bound); bytes_per_s written by the peer. The peer writes with write(2) on a blocking master, so a
// window that fell behind would slow it: bytes_per_s says whether the line's rate was held.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "bench/windowbenchmain.h"
#include "bench/windowonpty.h"

namespace {

constexpr double kBytesPerSecond = 11520.0;

std::int64_t MonotonicNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

std::int64_t ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

std::int64_t ProcessCpuNs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ns = [](const timeval& t) {
    return std::int64_t{t.tv_sec} * 1'000'000'000 + std::int64_t{t.tv_usec} * 1000;
  };
  return ns(usage.ru_utime) + ns(usage.ru_stime);
}

double RssKb() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// The heap in use: the blocks in malloc's arenas and those it maps by themselves (a large buffer).
double HeapKb() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / 1024.0;
}

// The sign's status frame: address 1, brightness 15, 4 rows, CRC-16/MODBUS of 01 03 00 53 0F 04.
std::string StatusFrame() {
  const unsigned char body[] = {0x01, 0x03, 0x00, 0x53, 0x0F, 0x04};
  unsigned crc = 0xFFFF;
  for (const unsigned char b : body) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  std::string frame = "\x02";
  frame.append(reinterpret_cast<const char*>(body), sizeof body);
  frame += static_cast<char>(crc & 0xFF);
  frame += static_cast<char>(crc >> 8);
  frame += '\x03';
  return frame;
}

// Writes the case's bytes at the line's rate until stopped.
class TFloodPeer {
 public:
  TFloodPeer(int fd, int mode)
      : thread_([this, fd, mode] {
          if (mode == 0) return;
          const std::int64_t periodNs = mode == 3 ? 1'000'000 : 10'000'000;
          const std::string frame = StatusFrame();
          std::uint32_t random = 2463534242u;
          std::size_t framePos = 0;
          std::string piece;
          const std::int64_t start = MonotonicNs();
          std::int64_t next = start;
          std::int64_t written = 0;
          while (!stop_) {
            next += periodNs;
            timespec at{static_cast<time_t>(next / 1'000'000'000),
                        static_cast<long>(next % 1'000'000'000)};
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
            const auto owed = static_cast<std::int64_t>(static_cast<double>(MonotonicNs() - start) *
                                                        kBytesPerSecond / 1e9) -
                              written;
            if (owed <= 0) continue;
            piece.clear();
            for (std::int64_t i = 0; i < owed; ++i) {
              if (mode == 2) {
                random ^= random << 13;
                random ^= random >> 17;
                random ^= random << 5;
                piece += static_cast<char>(random & 0xFF);
              } else {
                piece += frame[framePos];
                framePos = (framePos + 1) % frame.size();
              }
            }
            if (write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) {
              std::abort();
            }
            written += owed;
          }
          cpuNs_ = ThreadCpuNs();
          written_ = written;
        }) {}
  // Stops the writes and returns the peer thread's own CPU time.
  std::int64_t Stop() {
    stop_ = true;
    thread_.join();
    return cpuNs_;
  }
  std::int64_t Written() const { return written_; }

 private:
  std::atomic<bool> stop_{false};
  std::int64_t cpuNs_ = 0;
  std::int64_t written_ = 0;
  std::thread thread_;
};

void Wait(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec();
}

void BM_Flood(benchmark::State& state) {
  const int mode = static_cast<int>(state.range(0));
  const int seconds = static_cast<int>(state.range(1));
  const bool monitor = state.range(2) != 0;
  WindowOnPty bench("framed4.ini", true);
  if (monitor) bench.window->BtnMonitor->click();
  if (bench.window->BtnMonitor->isChecked() != monitor) {
    state.SkipWithError("the monitor is not as asked");
    return;
  }
  Wait(500);  // the window settles: the monitor's font, the first paints
  for (auto _ : state) {
    const double rss0 = RssKb(), heap0 = HeapKb();
    const std::int64_t cpu0 = ProcessCpuNs(), ui0 = ThreadCpuNs(), wall0 = MonotonicNs();
    TFloodPeer peer(bench.pty.master, mode);
    Wait(seconds * 500);
    const double heapHalf = HeapKb();
    Wait(seconds * 500);
    const std::int64_t peerCpu = peer.Stop();
    const std::int64_t wall = MonotonicNs() - wall0;
    const std::int64_t cpu = ProcessCpuNs() - cpu0 - peerCpu;
    const std::int64_t ui = ThreadCpuNs() - ui0;
    state.counters["cpu_pct"] = 100.0 * static_cast<double>(cpu) / static_cast<double>(wall);
    state.counters["ui_pct"] = 100.0 * static_cast<double>(ui) / static_cast<double>(wall);
    state.counters["rss_growth_kb"] = RssKb() - rss0;
    state.counters["heap_growth_kb"] = HeapKb() - heap0;
    state.counters["heap_growth_late_kb"] = HeapKb() - heapHalf;
    state.counters["bytes_per_s"] =
        static_cast<double>(peer.Written()) * 1e9 / static_cast<double>(wall);
  }
}
BENCHMARK(BM_Flood)
    ->ArgNames({"mode", "seconds", "monitor"})
    ->ArgsProduct({{0, 1, 2, 3}, {10}, {1}})
    ->Args({2, 200, 1})
    ->Args({1, 10, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv); }
