// The serial component on a pseudo-terminal pair, next to plain write(2) on the same pty:
//  - Latency/*: a 16-byte write until the peer (the master side, read in this thread) has it;
//    counters p50_us and p99_us are the median and 99th percentile per write.
//  - Bulk/*: 4 KiB writes while a reader thread drains the master; cpu_ms_per_MiB is the writer
//    thread's CPU time per MiB, proc_cpu_ms_per_MiB the whole process's (watch thread and
//    reader included).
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

#include "serial/CPort.h"

namespace {

struct Pty {
  int master = -1;
  int slave = -1;
  std::string path;
  Pty() {
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) std::abort();
    path = name;
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    tcgetattr(master, &t);
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
  }
  ~Pty() {
    close(master);
    close(slave);
  }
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

void ReportPercentiles(benchmark::State& state, std::vector<double>& us) {
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["p50_us"] = us[us.size() / 2];
  state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
}

const AnsiString kSixteen = "0123456789ABCDEF";

// state.range(0): 1 watches all ten events (as the tool does), 0 watches none.
void BM_Latency_WriteText(benchmark::State& state) {
  Pty pty;
  TComPort port;
  if (state.range(0) == 0) port.SetEvents({});
  port.SetPort(pty.path);
  port.SetBaudRate(br115200);
  port.OpenPort();
  std::vector<double> us;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    port.WriteText(kSixteen);
    pty.ReadExactly(16);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    us.push_back(took.count() * 1e6);
  }
  ReportPercentiles(state, us);
}
BENCHMARK(BM_Latency_WriteText)->Arg(1)->Arg(0)->UseManualTime()->Iterations(20000);

void BM_Latency_PlainWrite(benchmark::State& state) {
  Pty pty;
  std::vector<double> us;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (write(pty.slave, kSixteen.data(), 16) != 16) std::abort();
    pty.ReadExactly(16);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    us.push_back(took.count() * 1e6);
  }
  ReportPercentiles(state, us);
}
BENCHMARK(BM_Latency_PlainWrite)->UseManualTime()->Iterations(20000);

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

// CPU clocks are read once around the whole loop, so the measurement does not weigh on it.
template <typename WriteChunk>
void RunBulk(benchmark::State& state, WriteChunk writeChunk) {
  std::size_t bytes = 0;
  const double t0 = ThreadCpuNs();
  const double p0 = ProcessCpuNs();
  for (auto _ : state) {
    writeChunk();
    bytes += kChunk;
  }
  const double writerNs = ThreadCpuNs() - t0;
  const double processNs = ProcessCpuNs() - p0;
  const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["cpu_ms_per_MiB"] = writerNs / 1e6 / mib;
  state.counters["proc_cpu_ms_per_MiB"] = processNs / 1e6 / mib;
}

void BM_Bulk_WriteText(benchmark::State& state) {
  Pty pty;
  TComPort port;
  if (state.range(0) == 0) port.SetEvents({});
  port.SetPort(pty.path);
  port.SetBaudRate(br115200);
  port.OpenPort();
  const AnsiString chunk(kChunk, 'b');
  Drainer drainer(pty.master);
  RunBulk(state, [&] {
    if (port.WriteText(chunk) != static_cast<int>(kChunk)) std::abort();
  });
}
BENCHMARK(BM_Bulk_WriteText)->Arg(1)->Arg(0)->Iterations(16384);

void BM_Bulk_PlainWrite(benchmark::State& state) {
  Pty pty;
  const std::string chunk(kChunk, 'b');
  Drainer drainer(pty.master);
  RunBulk(state, [&] {
    std::size_t done = 0;
    while (done < kChunk) {
      const ssize_t n = write(pty.slave, chunk.data() + done, kChunk - done);
      if (n < 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
  });
}
BENCHMARK(BM_Bulk_PlainWrite)->Iterations(16384);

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
