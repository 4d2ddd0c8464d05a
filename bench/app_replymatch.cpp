// What judging an answer costs the sender: reading a [Reply] section, matching the answer to one
// write as its bytes arrive one read at a time, a flood of bytes after an unexpected answer, the
// worst pattern a model value can hold, and grouping reads into bursts.
//
// Run: build/bench/bench_app_replymatch [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <string>

#include "app/readbursts.h"
#include "app/replymatch.h"
#include "app/replyrule.h"

namespace {

constexpr const char* kFramedAck = "6|2,?,3,0,'S',?,?,?,?,3";
const std::string kStatus("\x02\x01\x03\x00S\x0f\x04\xaa\xbb\x03", 10);
const std::string kWritten("\x02\x01\x01\x00S\x10\x20\x03", 8);

TReplyRule Rule(const std::string& ack, const std::string& nak, bool echo) {
  TReplyRule rule;
  (void)ParseReplyRule(ack, nak, "500", echo ? "1" : "0", rule);
  return rule;
}

// The section as framed4.ini gives it, parsed as each send that reads the model parses it.
void BM_ParseFramedSection(benchmark::State& state) {
  for (auto _ : state) {
    TReplyRule rule;
    benchmark::DoNotOptimize(ParseReplyRule(kFramedAck, "21", "500", "", rule));
  }
}
BENCHMARK(BM_ParseFramedSection);

// The status frame after its echo, one byte per read: a new matcher per write, as the sender makes.
void BM_StatusAnswerByteByByte(benchmark::State& state) {
  const TReplyRule rule = Rule(kFramedAck, "21", true);
  const std::string line = kWritten + kStatus;
  for (auto _ : state) {
    TReplyMatcher matcher(rule, kWritten);
    for (const char c : line) matcher.Feed(std::string_view(&c, 1));
    benchmark::DoNotOptimize(matcher.Outcome().Kind);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_StatusAnswerByteByByte);

// A device that talks on after an unexpected answer: 1 MiB in 4 KiB reads, all kept with it.
void BM_UnexpectedFlood(benchmark::State& state) {
  const TReplyRule rule = Rule(kFramedAck, "21", false);
  const std::string read(4096, 'x');
  for (auto _ : state) {
    TReplyMatcher matcher(rule, kWritten);
    for (int i = 0; i < 256; ++i) matcher.Feed(read);
    benchmark::DoNotOptimize(matcher.Outcome().Answer.size());
  }
  state.SetBytesProcessed(state.iterations() * 256 * 4096);
}
BENCHMARK(BM_UnexpectedFlood);

// The most work one value can ask for: alternatives of 32 bytes that differ only in their last
// byte ("?,?,...,?,1|?,?,...,?,2|..." within 2047 bytes), all alive until the answer's last byte.
void BM_WorstPatternInAValue(benchmark::State& state) {
  std::string ack;
  for (int last = 1;; ++last) {
    std::string alternative;
    for (int i = 0; i < 31; ++i) alternative += "?,";
    alternative += std::to_string(last);
    if (ack.size() + alternative.size() + 1 >= 2047) break;
    if (!ack.empty()) ack += '|';
    ack += alternative;
  }
  const TReplyRule rule = Rule(ack, "", false);
  const std::string answer = std::string(31, '\x01') + static_cast<char>(rule.Ack.size());
  for (auto _ : state) {
    TReplyMatcher matcher(rule, "");
    matcher.Feed(answer);
    benchmark::DoNotOptimize(matcher.Outcome().Kind);
  }
  state.counters["alternatives"] = static_cast<double>(rule.Ack.size());
}
BENCHMARK(BM_WorstPatternInAValue);

// One-byte reads 1 ms apart at 9600 bit/s, a burst ended every 10 bytes by a 6 ms gap.
void BM_BurstsOfOneByteReads(benchmark::State& state) {
  TReadBursts bursts(BurstGap(9600, 10));
  std::int64_t us = 0;
  std::int64_t reads = 0;
  std::size_t ended = 0;
  for (auto _ : state) {
    us += ++reads % 10 == 0 ? 6000 : 1000;
    if (bursts.Add("A", TBurstClock::time_point(std::chrono::microseconds(us)))) ++ended;
  }
  benchmark::DoNotOptimize(ended);
  state.SetBytesProcessed(state.iterations());
}
BENCHMARK(BM_BurstsOfOneByteReads);

}  // namespace

BENCHMARK_MAIN();
