// Pacing at the receiver: the gap that SLEEP(n) puts between two frames, as the virtual display
// (ledsim, headless, on a real pseudo-terminal) sees it, against the intended n + 30 ms (the
// write's 30 ms and the pause). Each run sends one command "1,SLEEP(n),1,SLEEP(n),..." through the
// real interpreter and serial port and reports the overshoot's median, 99th percentile and maximum
// as counters. The "plain" runs use a default sleep (std::this_thread::sleep_for on a thread with
// the default timer slack) for comparison.
//
// Run: build/bench/bench_pacing   (needs build/bin/ledsim)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/commandsender.h"
#include "app/ports.h"
#include "serial/CPort.h"
#include "serial/porterrors.h"
#include "support/precisesleep.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

class TPortTarget : public TSendTarget {
 public:
  TPortTarget(TComPort& port, bool precise) : port_(port), precise_(precise) {}
  AnsiString RowText(int) override { return ""; }
  void SetRowText(int, const AnsiString&) override {}
  int RowWidth() override { return 8; }
  void WriteBytes(const AnsiString& bytes) override {
    pacer_.Break();
    writeStarts.push_back(precisesleep::NowNs());
    port_.WriteText(bytes);
    writeTimes.push_back(static_cast<double>(precisesleep::NowNs() - writeStarts.back()) / 1e6);
  }
  std::vector<double> writeTimes;         // how long each blocking write took, ms
  std::vector<std::int64_t> writeStarts;  // when each write began, at the sender
  void Pause(int milliseconds) override {
    if (precise_) {
      pacer_.Pause(milliseconds);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
  }

 private:
  TComPort& port_;
  bool precise_;
  precisesleep::TPacer pacer_;
};

// Starts ledsim headless in its own virtual ports folder; returns its pid.
pid_t StartDisplay(const std::string& folder, const std::string& outPath) {
  const std::string program = std::string(LEDTEST_BIN_DIR) + "/ledsim";
  std::vector<std::string> args{program, "--headless", "--name", "pacing"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = -1;
  posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::vector<double> GapsMs(const std::string& out) {
  std::vector<double> gaps;
  const std::regex gap("gap=([0-9.]+)");
  std::stringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_search(line, m, gap)) gaps.push_back(std::stod(m[1]));
  }
  return gaps;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

void Pacing(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int repetitions = static_cast<int>(state.range(1));
  const bool precise = state.range(2) != 0;
  const std::string folder =
      (fs::temp_directory_path() / ("ledtest-pacing-" + std::to_string(getpid()))).string();
  fs::create_directories(folder);
  const std::string outPath = folder + "/frames.txt";
  std::string command = "1";
  for (int i = 0; i < repetitions; ++i) command += ",SLEEP(" + std::to_string(n) + "),1";

  std::vector<double> overshoot;
  std::vector<double> senderOvershoot;
  std::vector<double> writeTimes;
  for (auto _ : state) {
    const pid_t display = StartDisplay(folder, outPath);
    const std::string link = folder + "/ledtest/ports/pacing";
    for (int i = 0; i < 1000 && !fs::exists(fs::symlink_status(link)); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    {
      TComPort port;
      ApplyPortSettings(port, link, "115200", "8", "1");
      TPortTarget target(port, precise);
      if (precise) {
        SendOut(target, command);
      } else {
        // A fresh thread keeps the default timer slack.
        std::thread plain([&] { SendOut(target, command); });
        plain.join();
      }
      port.ClosePort();
      writeTimes.insert(writeTimes.end(), target.writeTimes.begin(), target.writeTimes.end());
      for (std::size_t i = 1; i < target.writeStarts.size(); ++i) {
        const double gapMs =
            static_cast<double>(target.writeStarts[i] - target.writeStarts[i - 1]) / 1e6;
        senderOvershoot.push_back(gapMs - (n + kWritePauseMs));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(display, SIGTERM);
    waitpid(display, nullptr, 0);
    std::ifstream in(outPath);
    std::stringstream text;
    text << in.rdbuf();
    for (const double gap : GapsMs(text.str())) overshoot.push_back(gap - (n + kWritePauseMs));
  }
  fs::remove_all(folder);
  state.counters["gaps"] = static_cast<double>(overshoot.size());
  state.counters["median_over_ms"] = Percentile(overshoot, 0.5);
  state.counters["p99_over_ms"] = Percentile(overshoot, 0.99);
  state.counters["max_over_ms"] = Percentile(overshoot, 1.0);
  state.counters["min_over_ms"] = Percentile(overshoot, 0.0);
  // The same gaps measured at the sender (start of one write to the start of the next).
  state.counters["sender_median_ms"] = Percentile(senderOvershoot, 0.5);
  state.counters["sender_p99_ms"] = Percentile(senderOvershoot, 0.99);
  state.counters["write_median_ms"] = Percentile(writeTimes, 0.5);
  state.counters["write_p99_ms"] = Percentile(writeTimes, 0.99);
}

// {n, repetitions, precise}
BENCHMARK(Pacing)
    ->Args({1, 200, 1})
    ->Args({30, 200, 1})
    ->Args({500, 20, 1})
    ->Args({1, 200, 0})
    ->Args({30, 200, 0})
    ->Args({500, 20, 0})
    ->ArgNames({"n", "reps", "precise"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  InitPortErrorMessages();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  FinalizePortErrorMessages();
  return 0;
}
