// The command interpreter with and without brace fields, through a host that keeps only the
// written byte counts (no port, no waits): what a command string without "{" costs (to compare
// with the interpreter before brace fields: build this file in a tree of that version and run
// both back to back), and what a CRC-16 over a 64 KiB write adds to the same write without it.
//
// Run: build/bench/bench_app_commandfields [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <string>

#include "app/commandsender.h"

#if __has_include("app/checksums.h")
#include "app/checksums.h"
#define LEDTEST_HAS_BRACE_FIELDS 1
#endif

namespace {

class TCountingTarget : public TSendTarget {
 public:
  std::size_t written = 0;
  AnsiString RowText(int row) override { return row == 1 ? "Welcome" : "Line two"; }
  void SetRowText(int, const AnsiString&) override {}
  int RowWidth() override { return 16; }
  void WriteBytes(const AnsiString& bytes) override { written += bytes.size(); }
  void Pause(int) override {}
};

void Send(benchmark::State& state, const std::string& command) {
  TCountingTarget target;
  for (auto _ : state) {
    SendOut(target, command);
    benchmark::DoNotOptimize(target.written);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * command.size()));
}

// A four-row "Send Content" as the sample models write it.
void BM_SendContentWithoutBraces(benchmark::State& state) {
  Send(state, "27,81,65,h1,13,27,81,66,h2,13,27,81,67,h3,13,27,81,68,h4,13");
}
BENCHMARK(BM_SendContentWithoutBraces);

// The longest command a model holds (2047 bytes): numbers, quoted texts, rows and pauses.
std::string LongCommand() {
  std::string command;
  while (command.size() < 2000) command += "27,81,65,'Row text 0123',h1,13,SLEEP(0),0x1B,";
  return command.substr(0, 2000) + "13";
}
void BM_LongCommandWithoutBraces(benchmark::State& state) { Send(state, LongCommand()); }
BENCHMARK(BM_LongCommandWithoutBraces);

std::string Text64KiB() {
  std::string text;
  while (text.size() < 65536) text += "The quick brown fox jumps over the lazy dog 0123456789. ";
  return text.substr(0, 65536);
}

// A 64 KiB quoted text, and the same write framed with a CRC-16/MODBUS over it.
void BM_Quoted64KiB(benchmark::State& state) { Send(state, "2,'" + Text64KiB() + "',3"); }
BENCHMARK(BM_Quoted64KiB);

#ifdef LEDTEST_HAS_BRACE_FIELDS
void BM_Quoted64KiBWithCrc16(benchmark::State& state) {
  Send(state, "2,{BEGIN},'" + Text64KiB() + "',{END},{CRC16/MODBUS:LE},3");
}
BENCHMARK(BM_Quoted64KiBWithCrc16);

// The CRC alone over the same 64 KiB.
void BM_Crc16Modbus64KiB(benchmark::State& state) {
  const std::string text = Text64KiB();
  const TCrc& crc = NamedCrc(TNamedCrc::Modbus);
  for (auto _ : state) benchmark::DoNotOptimize(crc.Of(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Crc16Modbus64KiB);
#endif

}  // namespace

BENCHMARK_MAIN();
