// Reading the remembered choices at start (app/window/remembered.h): a file as the window writes
// it, and a 100 MB file of someone else's that a window must not take seconds and hundreds of
// megabytes to read.
//
//   bench_window_remembered
//
// BM_LoadRemembered/N: LoadRemembered of a file whose [Last] section is followed by N bytes of
// comment lines (0 and 100,000,000); the counter max_rss_mb is the process's peak resident size
// after the runs (getrusage), so run one case at a time to read it for that case
// (--benchmark_filter=BM_LoadRemembered/100000000).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/window/remembered.h"

namespace fs = std::filesystem;

namespace {

void BM_LoadRemembered(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "ledtest-bench-XXXXXX").string();
  const fs::path root = mkdtemp(pattern.data());
  const std::string file = (root / "ledtest.ini").string();
  {
    std::ofstream out(file, std::ios::binary);
    out << "[Last]\nModel=/m/a.ini\nPort=/dev/ttyUSB0\nBaudRate=9600\nDataBits=8\nStopBits=1\n";
    const std::string line = ";" + std::string(98, 'x') + "\n";
    for (std::int64_t left = state.range(0); left > 0; left -= 100) out << line;
  }
  for (auto _ : state) benchmark::DoNotOptimize(LoadRemembered(file));
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["max_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  std::error_code ignored;
  fs::remove_all(root, ignored);
}
// One run each: QSettings keeps what it parsed, so only the first reading of a file costs.
BENCHMARK(BM_LoadRemembered)->Arg(0)->Arg(100000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
