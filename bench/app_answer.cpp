// The send-plus-answer round trip of the send engine (app/sendengine.h), the path ledsend and the
// window take, against a plain write(2) + read(2) round trip on a pseudo-terminal of the same
// kind (a second pair: the port's event thread would take the plain read's byte on the same one),
// the two measured alternately in one loop so that both see the same machine load. Each pair's
// peer (its master side, on a thread of its own) answers every 3-byte frame with the ACK byte at
// once.
//  - Engine: from TSendEngine::Write to the observer hearing "ACK" (the port's event thread reads
//    the byte, the port reader hands it over, the matcher decides); the 30 ms pause that follows
//    every write is not part of the round trip.
//  - Plain: write(2) of the frame on the slave side, then poll(2) + read(2) of the ACK.
// Counters: medians and 99th percentiles in microseconds and the ratio of the medians.
// Run: build/bench/bench_app_answer
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/portreader.h"
#include "app/ports.h"
#include "app/replyrule.h"
#include "app/sendengine.h"
#include "bench/ptypair.h"
#include "serial/CPort.h"

namespace {

using Clock = std::chrono::steady_clock;

// Answers every 3 bytes read on the master with 0x06, until stopped.
class Peer {
 public:
  explicit Peer(int fd)
      : thread_([this, fd] {
          std::size_t got = 0;
          char buffer[256];
          while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) continue;
            got += static_cast<std::size_t>(n);
            for (; got >= 3; got -= 3) {
              if (write(fd, "\x06", 1) != 1) std::abort();
            }
          }
        }) {}
  ~Peer() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class TAckClock : public TSendObserver {
 public:
  Clock::time_point answered;
  bool ack = false;
  void Answered(const TReplyOutcome& outcome, int, std::int64_t, const AnsiString&) override {
    answered = Clock::now();
    ack = outcome.Kind == TReplyKind::Ack;
  }
};

class TNoRows : public TRowSource {
 public:
  AnsiString Row(int) override { return AnsiString(); }
  void Shorten(int, const AnsiString&) override {}
};

void BM_AnswerRoundTrip(benchmark::State& state) {
  PtyPair pty;
  Peer peer(pty.master);
  PtyPair plainPty;
  Peer plainPeer(plainPty.master);
  TComPort port;
  TPortReader reader(port);
  ApplyPortSettings(port, pty.path, "115200", "8", "1");
  TReplyRule rule;
  if (!ParseReplyRule("6", "21", "500", "0", rule).empty()) std::abort();
  TSendSetup setup;
  setup.Port = &port;
  setup.Reply = rule;
  setup.Reader = &reader;
  TNoRows rows;
  TAckClock observer;
  const AnsiString frame("\x02\x01\x03", 3);
  std::vector<double> engine, plain;
  for (auto _ : state) {
    TSendEngine send(setup, rows, observer);
    observer.ack = false;
    const auto start = Clock::now();
    if (send.Write(frame) != TRunEnd::Done || !observer.ack) std::abort();
    engine.push_back(std::chrono::duration<double, std::micro>(observer.answered - start).count());

    const auto plainStart = Clock::now();
    if (write(plainPty.slave, frame.data(), frame.size()) != 3) std::abort();
    char ack = 0;
    do {
      pollfd p{plainPty.slave, POLLIN, 0};
      poll(&p, 1, -1);
    } while (read(plainPty.slave, &ack, 1) != 1);
    plain.push_back(std::chrono::duration<double, std::micro>(Clock::now() - plainStart).count());
  }
  port.ClosePort();
  const double e50 = Median(engine);
  const double p50 = Median(plain);
  state.counters["engine_p50_us"] = e50;
  state.counters["engine_p99_us"] = Percentile99(engine);
  state.counters["plain_p50_us"] = p50;
  state.counters["plain_p99_us"] = Percentile99(plain);
  state.counters["ratio_p50"] = p50 > 0 ? e50 / p50 : 0;
}
BENCHMARK(BM_AnswerRoundTrip)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
