// The real ledsim under load, as a separate process on its own pseudo-terminal:
//  - Line115200/<headless>: a sign set to 115200 8N1 (--baud 115200 --model sign4.ini, --gap 3)
//    gets a 20-byte row update every 10 ms for 5 seconds, each with new text, from a sender set
//    to the same speed. cpu_percent is ledsim's CPU time (user + system, all its threads) over
//    the span, against one core; frames_sent the updates written; write_lag_ms_max how late the
//    last write came against its schedule (a receiver that falls behind blocks the sender);
//    frames_seen (headless only) the frames ledsim reported, which must equal frames_sent. The
//    window runs under $DISPLAY when set, else offscreen; it paints either way.
//  - Flood4KiB: 4 KiB frames every 2 ms for 10 seconds into ledsim's window (--gap 1, no line
//  speed);
//    peak_rss_mb is ledsim's peak resident memory (VmHWM), start_rss_mb before the flood.
// Run: build/bench/bench_ledsim_keepup
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

class Ledsim {
 public:
  Ledsim(const std::vector<std::string>& args, bool headless) {
    char folder[] = "/tmp/ledsim-bench-XXXXXX";
    runtime_ = mkdtemp(folder);
    outPath_ = runtime_ + "/out.txt";
    std::vector<std::string> argText = {LEDTEST_BIN_DIR "/ledsim", "--name", "bench"};
    if (headless) argText.insert(argText.end(), {"--headless", "--sign"});
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) envText.emplace_back(*e);
    }
    envText.push_back("XDG_RUNTIME_DIR=" + runtime_);
    if (std::getenv("DISPLAY") == nullptr) envText.emplace_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> argv, envp;
    for (std::string& a : argText) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    port_ = runtime_ + "/ledtest/ports/bench";
    for (int i = 0; i < 1000 && access(port_.c_str(), F_OK) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the window is up
  }
  ~Ledsim() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    (void)std::remove(outPath_.c_str());
    std::string ports = runtime_ + "/ledtest/ports";
    rmdir(ports.c_str());
    rmdir((runtime_ + "/ledtest").c_str());
    rmdir(runtime_.c_str());
  }
  bool Running() const { return pid_ > 0 && kill(pid_, 0) == 0; }
  const std::string& Port() const { return port_; }
  // User + system CPU seconds of the process so far.
  double CpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  // A "VmHWM:"-style line of /proc/PID/status, in MB.
  double StatusMb(const char* key) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(key, 0) == 0) return std::stod(line.substr(std::strlen(key))) / 1024.0;
    }
    return 0;
  }
  std::size_t FramesSeen() const {
    std::ifstream in(outPath_);
    std::size_t frames = 0;
    for (std::string line; std::getline(in, line);) frames += line.rfind('#', 0) == 0 ? 1 : 0;
    return frames;
  }

 private:
  std::string runtime_, outPath_, port_;
  pid_t pid_ = -1;
};

int OpenPort(const std::string& path, speed_t speed) {
  const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY);
  if (fd < 0) return -1;
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

void SleepUntil(Clock::time_point when) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch());
  timespec ts{static_cast<time_t>(ns.count() / 1000000000),
              static_cast<long>(ns.count() % 1000000000)};
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

void Line115200(benchmark::State& state) {
  const bool headless = state.range(0) != 0;
  for (auto _ : state) {
    Ledsim sim({"--baud", "115200", "--model", "sign4.ini", "--gap", "3"}, headless);
    const int fd = OpenPort(sim.Port(), B115200);
    if (fd < 0 || !sim.Running()) {
      state.SkipWithError("ledsim did not start");
      return;
    }
    const double cpuBefore = sim.CpuSeconds();
    const auto start = Clock::now();
    double lagMax = 0;
    int frames = 0;
    for (; frames < 500; ++frames) {
      const auto due = start + std::chrono::milliseconds(10) * frames;
      SleepUntil(due);
      char text[17];
      (void)std::snprintf(text, sizeof text, "%-16d", frames);
      const std::string frame = std::string("\x1bQA") + text + "\r";  // 20 bytes, 1.7 ms
      if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) break;
      lagMax =
          std::max(lagMax, std::chrono::duration<double, std::milli>(Clock::now() - due).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double cpu = sim.CpuSeconds() - cpuBefore;
    close(fd);
    state.counters["cpu_percent"] = 100.0 * cpu / seconds;
    state.counters["frames_sent"] = frames;
    state.counters["write_lag_ms_max"] = lagMax;
    if (headless) state.counters["frames_seen"] = static_cast<double>(sim.FramesSeen());
  }
}
BENCHMARK(Line115200)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void Flood4KiB(benchmark::State& state) {
  for (auto _ : state) {
    Ledsim sim({"--gap", "1"}, false);  // a frame per write
    const int fd = OpenPort(sim.Port(), B115200);
    if (fd < 0 || !sim.Running()) {
      state.SkipWithError("ledsim did not start");
      return;
    }
    state.counters["start_rss_mb"] = sim.StatusMb("VmRSS:");
    std::string frame(4096, 'x');
    const auto start = Clock::now();
    for (int i = 0; Clock::now() - start < std::chrono::seconds(10); ++i) {
      SleepUntil(start + std::chrono::milliseconds(2) * i);
      std::memcpy(frame.data(), "\x1bQA", 3);
      frame[3 + i % 10] = static_cast<char>('0' + i % 10);
      if (write(fd, frame.data(), frame.size()) < 0) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    state.counters["peak_rss_mb"] = sim.StatusMb("VmHWM:");
    state.counters["alive"] = sim.Running() ? 1 : 0;
    close(fd);
  }
}
BENCHMARK(Flood4KiB)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
