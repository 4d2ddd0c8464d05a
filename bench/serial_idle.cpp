// Wake-ups of an idle open port, as the tool opens it (all ten events), over 10 seconds:
//  - IdleWakeups/0: a pseudo-terminal (no modem lines).
//  - IdleWakeups/1: a simulated UART (tests/doubles/simulateduart.h) whose driver waits for line
//    changes (TIOCMIWAIT): the event thread and the line-watch thread sleep.
//  - IdleWakeups/2: the same UART with a driver that refuses the wait (ENOTTY): the event thread
//    looks at the counters on its timer, as every UART did before the line watch.
// The counters: event_thread and line_thread are the context switches of those threads over the
// span (each sleep after a wake-up is one; /proc/self/task/<id>/status), counter_reads the
// driver's counters read (TIOCGICOUNT) in the span. On the UARTs, CTS is then toggled 200 times
// and the time from the change to the port's OnCTSChange handler is given (cts_p50_us,
// cts_p99_us).
// Run: build/bench/bench_serial_idle
#include <benchmark/benchmark.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/ptypair.h"
#include "serial/CPort.h"
#include "serial/platform.h"
#include "tests/doubles/simulateduart.h"
#include "tests/doubles/threadwakeups.h"

namespace {

using Clock = std::chrono::steady_clock;
using serial::SimulatedUart;

// Waits up to 3 s for a value other than 0.
int AwaitNonZero(const std::atomic<int>& value) {
  const auto end = Clock::now() + std::chrono::seconds(3);
  while (value == 0 && Clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return value;
}

long long SwitchesOf(const std::vector<int>& threads) {
  long long total = 0;
  for (const int id : threads) total += threadwakeups::Switches(id);
  return total;
}

void BM_IdleWakeups(benchmark::State& state) {
  const auto kind = state.range(0);
  PtyPair pty;
  std::unique_ptr<SimulatedUart> uart;
  std::unique_ptr<serial::Platform> platform;
  if (kind == 1) uart = std::make_unique<SimulatedUart>();
  if (kind == 2) uart = std::make_unique<SimulatedUart>(SimulatedUart::LineWait::Fails, ENOTTY);
  if (uart) platform = serial::MakePosixPlatform(*uart);
  TComPort port(platform.get());
  port.SetPort(pty.path);
  port.SetSyncMethod(smNone);
  std::atomic<int> eventThread{0};
  std::atomic<long long> ctsSeenNs{0};
  port.OnRxChar = [&](TCustomComPort*, int) { eventThread = threadwakeups::CurrentThreadId(); };
  port.OnCTSChange = [&](TCustomComPort*, bool) {
    eventThread = threadwakeups::CurrentThreadId();
    ctsSeenNs = Clock::now().time_since_epoch().count();
  };
  port.OpenPort();
  // One event shows which thread is the event thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (uart) {
    uart->Toggle(TIOCM_CTS);
  } else if (write(pty.master, "x", 1) != 1) {
    std::abort();
  }
  if (AwaitNonZero(eventThread) == 0) std::abort();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::vector<int> lineThreads = threadwakeups::ThreadsNamed("serial-lines");

  for (auto _ : state) {
    const long long events0 = threadwakeups::Switches(eventThread);
    const long long lines0 = SwitchesOf(lineThreads);
    const int reads0 = uart ? uart->CounterReads() : 0;
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const std::chrono::duration<double> took = Clock::now() - start;
    state.SetIterationTime(took.count());
    state.counters["event_thread"] =
        static_cast<double>(threadwakeups::Switches(eventThread) - events0);
    state.counters["line_thread"] = static_cast<double>(SwitchesOf(lineThreads) - lines0);
    state.counters["counter_reads"] = uart ? uart->CounterReads() - reads0 : 0;
  }
  state.counters["line_threads"] = static_cast<double>(lineThreads.size());

  if (uart) {
    std::vector<double> us;
    for (int i = 0; i < 200; ++i) {
      ctsSeenNs = 0;
      const auto changed = Clock::now();
      uart->Toggle(TIOCM_CTS);
      const auto end = changed + std::chrono::seconds(1);
      while (ctsSeenNs == 0 && Clock::now() < end) std::this_thread::yield();
      const long long seenNs = ctsSeenNs.load();
      const auto seen = seenNs == 0 ? end : Clock::time_point(Clock::duration(seenNs));
      us.push_back(std::chrono::duration<double, std::micro>(seen - changed).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    std::sort(us.begin(), us.end());
    state.counters["cts_p50_us"] = us[us.size() / 2];
    state.counters["cts_p99_us"] = us[us.size() * 99 / 100];
  }
  port.ClosePort();
}
BENCHMARK(BM_IdleWakeups)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
