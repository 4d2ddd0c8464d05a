// Reading the machine's ports: the tty class read from its folder next to udev's enumeration of
// it (the same entries under the same rules), and what describing the listed ports costs.
//
//   bench_app_ports
#include <benchmark/benchmark.h>

#include "app/ports.h"
#include "support/stringlist.h"

namespace {

void BM_EnumPorts_MachineTtyClass(benchmark::State& state) {
  const TPortRoots roots{"/sys/class/tty", "", state.range(0) != 0};
  int count = 0;
  for (auto _ : state) {
    TStringList ports;
    EnumPortsIn(roots, ports);
    count = ports.Count();
  }
  state.counters["ports"] = count;
}
BENCHMARK(BM_EnumPorts_MachineTtyClass)
    ->ArgName("udev")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

void BM_DescribePort_MachinePorts(benchmark::State& state) {
  TStringList ports;
  EnumPortsIn(TPortRoots{"/sys/class/tty", "", false}, ports);
  for (auto _ : state) {
    for (const AnsiString& port : ports.Items()) benchmark::DoNotOptimize(DescribePort(port));
  }
  state.counters["ports"] = ports.Count();
}
BENCHMARK(BM_DescribePort_MachinePorts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
