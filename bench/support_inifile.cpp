// Profile reads on a model file with 10,000 keys (about 400 KB) and on a small model (about
// 1.7 KB): the stat() of the file as the floor, a read right after the file changed (read and
// parsed afresh), and the steady state (the file unchanged and settled: served from the cache
// after one stat()).
//
// Run: build-<name>/bench/bench_support_inifile [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/inifile.h"
#include "support/profilereader.h"

namespace {

// Set once in main from mkdtemp before any benchmark runs, and removed with everything in it at
// the end; Path joins a file name under it.
std::string g_folder;

std::string Path(const char* name) { return g_folder + "/" + name; }

// Builds about 420 KB of CRLF text: a few Config and CustomCmd keys, then 10,000 AutoDemo keys,
// from Step00001 to Step10000. Each line is 42 bytes; for example, "Step00001=27,81,'Row
// 00001',13,SLEEP(50)" plus CRLF.
std::string BigModel() {
  std::string text =
      "[Config]\r\nName=Benchmark sign\r\nRows=4\r\nWidth=16\r\nBaudRate=9600,19200\r\n"
      "[CustomCmd]\r\n1-- Clear=27,81,67,13\r\n[AutoDemo]\r\n";
  // Holds the longest formatted line, 42 bytes with its terminator, with room to spare; snprintf
  // would cut anything longer rather than overrun.
  char line[96];
  for (int i = 1; i <= 10000; ++i) {
    (void)std::snprintf(line, sizeof line, "Step%05d=27,81,'Row %05d',13,SLEEP(50)\r\n", i, i);
    text += line;
  }
  return text;
}

// Builds the small model: 13 Config keys, 20 CustomCmd keys numbered 1 to 20 with codes 65 to 84
// (64 + i), and 12 AutoDemo keys. This gives about 1.7 KB.
std::string SmallModel() {
  std::string text =
      "[Config]\r\nName=LED 4x16 sign\r\nDescription=Four rows of sixteen characters\r\n"
      "Rows=4\r\nWidth=16\r\nBaudRate=2400,4800,9600,19200,38400\r\nByteSize=8,7\r\n"
      "StopBits=1,2\r\nBtnSndCmd=27,81,65,h1,13,27,81,66,h2,13,27,81,67,h3,13,27,81,68,h4,13\r\n"
      "Default1=Welcome\r\nDefault2=Line two\r\nDefault3=Line three\r\nDefault4=Line four\r\n"
      "[CustomCmd]\r\n";
  char line[96];
  for (int i = 1; i <= 20; ++i) {
    (void)std::snprintf(line, sizeof line, "%d-- Command %d=27,81,%d,'Custom %02d',13\r\n", i, i,
                        64 + i, i);
    text += line;
  }
  text += "[AutoDemo]\r\n";
  for (int i = 1; i <= 12; ++i) {
    (void)std::snprintf(line, sizeof line, "Demo%02d=27,81,65,'Demo step %02d',13,SLEEP(500)\r\n",
                        i, i);
    text += line;
  }
  return text;
}

// Sets both the access and modification times to now, so the file's last change falls inside the
// settling time and the next read parses it again. Any error from utimensat is ignored.
void Touch(const std::string& path) {
  const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
  ::utimensat(AT_FDCWD, path.c_str(), now, 0);
}

// Times the stat() alone, the cost any read pays at least once to learn whether the file changed.
void BM_StatFloor(benchmark::State& state, const char* name) {
  const std::string path = Path(name);
  struct stat st {};
  for (auto _ : state) benchmark::DoNotOptimize(::stat(path.c_str(), &st));
}

void BM_ReadTextSteady(benchmark::State& state, const char* name, const char* section,
                       const char* key) {
  const TIniFile ini(Path(name));
  // Runs one read before timing so that a wrong section or key is reported instead of timing a
  // miss. After SkipWithError the loop does no iteration.
  if (ini.ReadText(section, key, "").empty()) state.SkipWithError("key missing");
  for (auto _ : state) benchmark::DoNotOptimize(ini.ReadText(section, key, ""));
}

void BM_ReadTextAfresh(benchmark::State& state, const char* name, const char* section,
                       const char* key) {
  const TIniFile ini(Path(name));
  for (auto _ : state) {
    // Pausing around Touch keeps the touch out of the timing, so only the read of a just-changed
    // file is measured.
    state.PauseTiming();
    Touch(ini.FileName());
    state.ResumeTiming();
    benchmark::DoNotOptimize(ini.ReadText(section, key, ""));
  }
}

void BM_ReadKeysSteady(benchmark::State& state, const char* name, const char* section) {
  const TIniFile ini(Path(name));
  TStringList list;
  // The same list is passed to every read.
  for (auto _ : state) {
    ini.ReadKeys(section, list);
    benchmark::DoNotOptimize(list.Count());
  }
  // Reports the list's size after the last read, to show that the section was found and how many
  // names it held.
  state.counters["names"] = list.Count();
}

void BM_ReadKeysAfresh(benchmark::State& state, const char* name, const char* section) {
  const TIniFile ini(Path(name));
  TStringList list;
  for (auto _ : state) {
    state.PauseTiming();
    Touch(ini.FileName());
    state.ResumeTiming();
    ini.ReadKeys(section, list);
    benchmark::DoNotOptimize(list.Count());
  }
}

// The steady files are never touched; the afresh files are touched before every read.
BENCHMARK_CAPTURE(BM_StatFloor, big, "big.ini")->Unit(benchmark::kMicrosecond);
// The last of the 10,000 AutoDemo keys, the farthest key in the big file.
BENCHMARK_CAPTURE(BM_ReadTextSteady, big_last_key, "big.ini", "AutoDemo", "Step10000")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadTextSteady, big_small_section, "big.ini", "Config", "Name")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadTextAfresh, big_last_key, "big-fresh.ini", "AutoDemo", "Step10000")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadKeysSteady, big, "big.ini", "AutoDemo")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadKeysAfresh, big, "big-fresh.ini", "AutoDemo")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StatFloor, small, "small.ini")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadTextSteady, small, "small.ini", "Config", "BtnSndCmd")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadTextAfresh, small, "small-fresh.ini", "Config", "BtnSndCmd")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadKeysSteady, small, "small.ini", "AutoDemo")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ReadKeysAfresh, small, "small-fresh.ini", "AutoDemo")
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // mkdtemp replaces the trailing XXXXXX in place, so the string's own buffer is passed. It is
  // writable through data() since C++17.
  std::string templ = (std::filesystem::temp_directory_path() / "bench_inifile.XXXXXX").string();
  g_folder = ::mkdtemp(templ.data());
  const std::string big = BigModel();
  const std::string small = SmallModel();
  // Each stream is a temporary that closes, and so flushes, at the end of its statement. The
  // steady and fresh copies get identical text, so the two differ only in being touched.
  for (const char* name : {"big.ini", "big-fresh.ini"}) std::ofstream(Path(name)) << big;
  for (const char* name : {"small.ini", "small-fresh.ini"}) std::ofstream(Path(name)) << small;
  (void)std::fprintf(stderr, "model files: %zu and %zu bytes; waiting %d s for them to settle\n",
                     big.size(), small.size(), ProfileSettleSeconds);
  // Only a file whose last change lies further back than the settling time is kept in the cache.
  std::this_thread::sleep_for(std::chrono::seconds(ProfileSettleSeconds) +
                              std::chrono::milliseconds(200));
  // Runs only after the sleep, so the untouched files count as settled from their first read.
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Deletes the four model files together with the folder.
  std::filesystem::remove_all(g_folder);
  return 0;
}
