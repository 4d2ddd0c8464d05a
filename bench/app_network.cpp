// Network ports against the direct line, measured through Debian's ser2net on loopback:
//  - Latency/...: 16 bytes from the start of a write until the last of them arrives at the sign's
//    end of the line (the master of the pseudo-terminal that ledsim reads; read here, by one
//    reader for every sender, so only the path differs): our rfc2217:// port, pyserial's
//    rfc2217:// client (python3-serial, a Python process writing on cue) on the same ser2net, our
//    tcp:// port, and our port on the pseudo-terminal directly. Counters: median and 99th
//    percentile in microseconds.
//  - Pacing/...: the gap that SLEEP(n) puts between two frames as ledsim (headless, 9600 8N1)
//    sees them, sent through the real interpreter over rfc2217:// behind ser2net and directly on
//    ledsim's pseudo-terminal: overshoot over n + 30 ms, median and 99th percentile in ms.
// It measures, it never asserts.
//
// Run: build/bench/bench_network   (needs build/bin/ledsim, ser2net and python3-serial)
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

constexpr int kRounds = 300;
const std::string kBytes = "0123456789ABCDEF";

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

bool Listening(int port) {
  std::ifstream table("/proc/net/tcp");
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (local == wanted && state == "0A") return true;
  }
  return false;
}

pid_t Spawn(const std::vector<std::string>& args, const std::string& outPath,
            posix_spawn_file_actions_t* more = nullptr) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t own;
  posix_spawn_file_actions_t* actions = more;
  if (actions == nullptr) {
    posix_spawn_file_actions_init(&own);
    actions = &own;
  }
  posix_spawn_file_actions_addopen(actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(actions, 2, (outPath + ".err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  posix_spawn(&pid, args[0].c_str(), actions, nullptr, argv.data(), environ);
  if (actions == &own) posix_spawn_file_actions_destroy(&own);
  return pid;
}

void End(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// ser2net in front of a pseudo-terminal: one RFC 2217 and one raw accepter on free ports.
struct Server {
  int rfc2217 = FreePort();
  int raw = FreePort();
  pid_t pid = -1;
  Server(const std::string& folder, const std::string& pty) {
    const std::string config = folder + "/ser2net.yaml";
    std::ofstream out(config);
    out << "connection: &b1\n  accepter: telnet(rfc2217),tcp,127.0.0.1," << rfc2217
        << "\n  connector: serialdev," << pty << ",9600n81,local\n"
        << "connection: &b2\n  accepter: tcp,127.0.0.1," << raw << "\n  connector: serialdev,"
        << pty << ",9600n81,local\n";
    out.close();
    pid = Spawn({"/usr/sbin/ser2net", "-n", "-d", "-c", config}, folder + "/ser2net.out");
    for (int i = 0; i < 500 && !(Listening(rfc2217) && Listening(raw)); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Server() { End(pid); }
};

// Waits until count bytes arrived at the master; the time of the last one (0: none came in 2 s).
std::int64_t ReadArrival(int master, std::size_t count) {
  std::size_t got = 0;
  char buffer[256];
  while (got < count) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) return 0;
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  return precisesleep::NowNs();
}

struct Line {
  int master = -1;
  std::string slave;
  Line() {
    int slaveFd = -1;
    char name[256] = {};
    openpty(&master, &slaveFd, name, nullptr, nullptr);
    termios t{};
    tcgetattr(master, &t);
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
    close(slaveFd);
    slave = name;
  }
  ~Line() { close(master); }
};

// kind: 0 rfc2217:// (ours), 1 rfc2217:// (pyserial), 2 tcp:// (ours), 3 the pseudo-terminal.
void Latency(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::string folder =
      (fs::temp_directory_path() / ("ledtest-netbench-" + std::to_string(getpid()))).string();
  fs::create_directories(folder);
  Line line;
  std::vector<double> us;
  for (auto _ : state) {
    Server server(folder, line.slave);
    const std::string rfc = "rfc2217://127.0.0.1:" + std::to_string(server.rfc2217);
    if (kind == 1) {
      // pyserial writes on cue: a line on its standard input starts a write; it answers with the
      // monotonic time (the same clock as here) at which the write began.
      int toChild[2], fromChild[2];
      if (pipe(toChild) != 0 || pipe(fromChild) != 0) break;
      const std::string script =
          "import sys, time, serial\n"
          "s = serial.serial_for_url(sys.argv[1] + '?ign_set_control', baudrate=9600)\n"
          "out = sys.stdout\n"
          "for _ in sys.stdin:\n"
          "    t = time.monotonic_ns()\n"
          "    s.write(b'" +
          kBytes +
          "')\n"
          "    out.write('%d\\n' % t); out.flush()\n"
          "s.close()\n";
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
      posix_spawn_file_actions_addclose(&actions, toChild[1]);
      posix_spawn_file_actions_addclose(&actions, fromChild[0]);
      const std::string times = folder + "/py.out";
      std::vector<std::string> args{"/usr/bin/python3", "-c", script, rfc};
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
      pid_t child = -1;
      posix_spawn(&child, args[0].c_str(), &actions, nullptr, argv.data(), environ);
      posix_spawn_file_actions_destroy(&actions);
      close(toChild[0]);
      close(fromChild[1]);
      FILE* answers = fdopen(fromChild[0], "r");
      for (int i = 0; i < kRounds; ++i) {
        if (write(toChild[1], "\n", 1) != 1) break;
        const std::int64_t arrived = ReadArrival(line.master, kBytes.size());
        long long started = 0;
        if (std::fscanf(answers, "%lld", &started) != 1 || arrived == 0) break;
        us.push_back(static_cast<double>(arrived - started) / 1e3);
      }
      close(toChild[1]);
      std::fclose(answers);
      waitpid(child, nullptr, 0);
      continue;
    }
    TComPort port;
    const std::string name = kind == 0   ? rfc
                             : kind == 2 ? "tcp://127.0.0.1:" + std::to_string(server.raw)
                                         : line.slave;
    ApplyPortSettings(port, name, "9600", "8", "1");
    for (int i = 0; i < kRounds; ++i) {
      const std::int64_t started = precisesleep::NowNs();
      port.WriteText(kBytes);
      const std::int64_t arrived = ReadArrival(line.master, kBytes.size());
      if (arrived == 0) break;
      us.push_back(static_cast<double>(arrived - started) / 1e3);
    }
    port.ClosePort();
  }
  fs::remove_all(folder);
  state.counters["rounds"] = static_cast<double>(us.size());
  state.counters["median_us"] = Percentile(us, 0.5);
  state.counters["p99_us"] = Percentile(us, 0.99);
}

std::vector<double> GapsMs(const std::string& out) {
  std::vector<double> gaps;
  const std::regex gap("gap=([0-9.]+)");
  std::stringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (line.rfind('#', 0) == 0 && std::regex_search(line, m, gap)) {
      gaps.push_back(std::stod(m[1]));
    }
  }
  return gaps;
}

class TPortTarget : public TSendTarget {
 public:
  explicit TPortTarget(TComPort& port) : port_(port) {}
  AnsiString RowText(int) override { return ""; }
  void SetRowText(int, const AnsiString&) override {}
  int RowWidth() override { return 8; }
  void WriteBytes(const AnsiString& bytes) override {
    pacer_.Break();
    port_.WriteText(bytes);
  }
  void Pause(int milliseconds) override { pacer_.Pause(milliseconds); }

 private:
  TComPort& port_;
  precisesleep::TPacer pacer_;
};

// {n, network}: SLEEP(n) between one-byte frames, through rfc2217:// behind ser2net or directly.
void Pacing(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool network = state.range(1) != 0;
  const std::string folder =
      (fs::temp_directory_path() / ("ledtest-netpacing-" + std::to_string(getpid()))).string();
  fs::create_directories(folder);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  std::string command = "65";
  for (int i = 0; i < 100; ++i) command += ",SLEEP(" + std::to_string(n) + "),65";
  std::vector<double> overshoot;
  for (auto _ : state) {
    const std::string out = folder + "/frames.txt";
    const pid_t display = Spawn({std::string(LEDTEST_BIN_DIR) + "/ledsim", "--headless", "--baud",
                                 "9600", "--gap", "5", "--name", "pacing"},
                                out);
    const std::string link = folder + "/ledtest/ports/pacing";
    for (int i = 0; i < 1000 && !fs::exists(fs::symlink_status(link)); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string pty = fs::read_symlink(link).string();
    {
      std::unique_ptr<Server> server;
      std::string name = link;
      if (network) {
        server = std::make_unique<Server>(folder, pty);
        name = "rfc2217://127.0.0.1:" + std::to_string(server->rfc2217);
      }
      TComPort port;
      ApplyPortSettings(port, name, "9600", "8", "1");
      TPortTarget target(port);
      SendOut(target, command);
      port.ClosePort();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    End(display);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    for (const double gap : GapsMs(text.str())) overshoot.push_back(gap - (n + kWritePauseMs));
  }
  fs::remove_all(folder);
  state.counters["gaps"] = static_cast<double>(overshoot.size());
  state.counters["median_over_ms"] = Percentile(overshoot, 0.5);
  state.counters["p99_over_ms"] = Percentile(overshoot, 0.99);
}

BENCHMARK(Latency)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->ArgName("rfc2217_pyserial_tcp_pty")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Pacing)
    ->Args({30, 1})
    ->Args({30, 0})
    ->Args({200, 1})
    ->Args({200, 0})
    ->ArgNames({"n", "network"})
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
