// The serial component on a pseudo-terminal pair, next to plain write(2) on the same pty, the
// two measured alternately in one loop so that both see the same machine load:
//  - Latency16/<events>: a 16-byte write until the peer (the master side, read in this thread)
//    has it; WriteText (which returns once the bytes have left the port) against write(2)
//    followed by tcdrain(3); medians and 99th percentiles in microseconds, and the ratio of the
//    medians.
//  - Bulk4KiB/<events>: 4 KiB writes while a reader thread drains the master; the writer
//    thread's CPU time per MiB (proc_*: the whole process's).
//  - IdleOpenPort: an open port (all ten events, as the tool opens it) with 1 KiB of unread
//    input for 10 seconds; cpu_percent is the process's CPU time over that span.
// Run: build-serial/bench/bench_serial_pty
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/ptypair.h"
#include "serial/CPort.h"

namespace {

struct Pty : PtyPair {
  void ReadExactly(std::size_t count) {
    char buffer[4096];
    std::size_t got = 0;
    while (got < count) {
      pollfd p{master, POLLIN, 0};
      poll(&p, 1, -1);
      const ssize_t n = read(master, buffer, std::min(sizeof buffer, count - got));
      if (n > 0) got += static_cast<std::size_t>(n);
    }
  }
};

double ThreadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

double ProcessCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

const AnsiString kSixteen = "0123456789ABCDEF";

// Opens the component on the pty; state.range(0): 1 watches all ten events (as the tool opens
// the port), 0 watches none.
void OpenOn(TComPort& port, const Pty& pty, const benchmark::State& state) {
  if (state.range(0) == 0) port.SetEvents({});
  port.SetPort(pty.path);
  port.SetBaudRate(br115200);
  port.OpenPort();
}

// Each iteration writes 16 bytes with WriteText and then with plain write(2) and tcdrain(3) on
// the same pty, each timed until the peer has read them, so both see the same machine load.
void BM_Latency16(benchmark::State& state) {
  Pty pty;
  TComPort port;
  OpenOn(port, pty, state);
  std::vector<double> component, plain;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    port.WriteText(kSixteen);
    pty.ReadExactly(16);
    std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    component.push_back(took.count());
    start = std::chrono::steady_clock::now();
    if (write(pty.slave, kSixteen.data(), 16) != 16 || tcdrain(pty.slave) != 0) std::abort();
    pty.ReadExactly(16);
    took = std::chrono::steady_clock::now() - start;
    plain.push_back(took.count());
  }
  const double c50 = Median(component);
  const double p50 = Median(plain);
  state.counters["WriteText_p50_us"] = c50;
  state.counters["WriteText_p99_us"] = Percentile99(component);
  state.counters["write2_tcdrain_p50_us"] = p50;
  state.counters["write2_tcdrain_p99_us"] = Percentile99(plain);
  state.counters["ratio_p50"] = p50 > 0 ? c50 / p50 : 0;
}
BENCHMARK(BM_Latency16)->Arg(1)->Arg(0)->Iterations(20000);

// Drains the master until stopped.
struct Drainer {
  explicit Drainer(int fd)
      : thread([this, fd] {
          char buffer[65536];
          while (!stop) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) > 0 && read(fd, buffer, sizeof buffer) < 0) break;
          }
        }) {}
  ~Drainer() {
    stop = true;
    thread.join();
  }
  std::atomic<bool> stop{false};
  std::thread thread;
};

constexpr std::size_t kChunk = 4096;
constexpr int kChunksPerRound = 256;  // 1 MiB

// Each iteration writes 1 MiB in 4 KiB writes with WriteText, then 1 MiB with plain write(2)
// on the same pty while a reader thread drains it; the writer thread's CPU time is summed per
// writer (proc_*: the whole process, watch thread and reader included).
void BM_Bulk4KiB(benchmark::State& state) {
  Pty pty;
  TComPort port;
  OpenOn(port, pty, state);
  const AnsiString chunk(kChunk, 'b');
  Drainer drainer(pty.master);
  double componentNs = 0, plainNs = 0, componentProcNs = 0, plainProcNs = 0;
  double mib = 0;
  for (auto _ : state) {
    double t0 = ThreadCpuNs();
    double p0 = ProcessCpuNs();
    for (int i = 0; i < kChunksPerRound; ++i) {
      if (port.WriteText(chunk) != static_cast<int>(kChunk)) std::abort();
    }
    componentNs += ThreadCpuNs() - t0;
    componentProcNs += ProcessCpuNs() - p0;
    t0 = ThreadCpuNs();
    p0 = ProcessCpuNs();
    for (int i = 0; i < kChunksPerRound; ++i) {
      std::size_t done = 0;
      while (done < kChunk) {
        const ssize_t n = write(pty.slave, chunk.data() + done, kChunk - done);
        if (n < 0) std::abort();
        done += static_cast<std::size_t>(n);
      }
    }
    plainNs += ThreadCpuNs() - t0;
    plainProcNs += ProcessCpuNs() - p0;
    mib += 1;
  }
  state.counters["WriteText_cpu_ms_per_MiB"] = componentNs / 1e6 / mib;
  state.counters["write2_cpu_ms_per_MiB"] = plainNs / 1e6 / mib;
  state.counters["ratio_cpu"] = plainNs > 0 ? componentNs / plainNs : 0;
  state.counters["WriteText_proc_cpu_ms_per_MiB"] = componentProcNs / 1e6 / mib;
  state.counters["write2_proc_cpu_ms_per_MiB"] = plainProcNs / 1e6 / mib;
}
BENCHMARK(BM_Bulk4KiB)->Arg(1)->Arg(0)->Iterations(64);

void BM_IdleOpenPort(benchmark::State& state) {
  Pty pty;
  TComPort port;
  port.SetPort(pty.path);
  port.OpenPort();
  const std::string kib(1024, 'i');
  if (write(pty.master, kib.data(), kib.size()) != 1024) std::abort();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the input arrives
  for (auto _ : state) {
    const double p0 = ProcessCpuNs();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    state.counters["cpu_percent"] = (ProcessCpuNs() - p0) / 1e9 / took.count() * 100.0;
  }
  state.counters["pending_input"] = port.PendingInputCount();
}
BENCHMARK(BM_IdleOpenPort)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
