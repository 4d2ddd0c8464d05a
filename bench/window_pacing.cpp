// Pacing at the receiver through the two senders a user meets: the window's "Send Content" and
// ledsend. Each send is "49,SLEEP(n),50,SLEEP(n),51": three one-byte writes, each gap meant to be
// the write's 30 ms plus the n of its SLEEP. The port is the slave side of a pseudo-terminal; a
// reader thread waits on the master side and takes the monotonic clock as each byte arrives. The
// counters are the overshoot of the gaps against 30 + n ms over all sends of a run: median, 99th
// percentile, maximum and minimum, in ms. The reader asks for a real-time priority (SCHED_FIFO),
// so that on a loaded machine its own wake-up does not move the stamps as a device's would not
// (counter reader_rt: 1 when it got it); without it, a late stamp lengthens one gap and shortens
// the next, which shows as a negative minimum.
//
//   bench_window_pacing            both cases (the window offscreen unless QT_QPA_PLATFORM says
//                                  otherwise; ledsend from the build's bin folder)
//
// BM_Pacing_Window/n/sends: a window on a one-row model whose BtnSndCmd is the command, its only
// (virtual) port the pseudo-terminal; each send is a click posted to "Send Content", after which
// the thread waits in an event loop (as an idle window does) until the controls are back.
// BM_Pacing_Ledsend/n/sends: one `ledsend -m MODEL -p SLAVE -b 115200 COMMAND` per send, run to
// its end; only the gaps within a send count, so the program's start does not.
// BM_Pacing_Reference/n/sends: the floor of the measurement: a thread of this program writes the
// three bytes to the slave side itself, each after an absolute clock_nanosleep to 30 + n ms past
// the previous write's start (timer slack 1 us), so what overshoot it shows comes from the
// pseudo-terminal's delivery and the reader, not from a sender.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sched.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/window/frmmain.h"
#include "bench/windowbenchmain.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr int kWritePauseMs = 30;  // the pause after every write
constexpr std::size_t kBytesPerSend = 3;

std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::string Command(int n) {
  const std::string pause = ",SLEEP(" + std::to_string(n) + "),";
  return "49" + pause + "50" + pause + "51";
}

// A scratch folder with the model and the ports folder, and the pseudo-terminal whose master side
// a thread reads, stamping every byte with its arrival time.
class Receiver {
 public:
  explicit Receiver(const std::string& command) {
    std::string pattern = (fs::temp_directory_path() / "ledtest-bench-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    fs::create_directories(root_ / "models");
    fs::create_directories(root_ / "ports");
    fs::create_directories(root_ / "sys");
    std::ofstream(Model()) << "[BasicParameters]\nWidth=8\nDefault1=12345678\nBtnSndCmd=" << command
                           << "\n[PortsConfig]\nBaudRate=115200\n";
    char name[128] = {};
    openpty(&master_, &slave_, name, nullptr, nullptr);
    slaveName_ = name;
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    fs::create_symlink(name, root_ / "ports" / "sign");
    reader_ = std::thread([this] { Read(); });
  }
  ~Receiver() {
    done_ = true;
    reader_.join();
    close(master_);
    close(slave_);  // held open so that the master never sees a hang-up between two senders
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  fs::path Model() const { return root_ / "models" / "m.ini"; }
  int Slave() const { return slave_; }
  fs::path Root() const { return root_; }
  const std::string& SlaveName() const { return slaveName_; }

  std::vector<std::int64_t> TakeArrivals() {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::int64_t> taken;
    taken.swap(arrivals_);
    return taken;
  }
  bool RealTime() const { return realTime_; }
  std::size_t Count() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return arrivals_.size();
  }

 private:
  void Read() {
    sched_param priority{};
    priority.sched_priority = 10;
    realTime_ = pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0;
    while (!done_) {
      pollfd pfd{master_, POLLIN, 0};
      if (poll(&pfd, 1, 20) <= 0) continue;
      const std::int64_t at = MonotonicNs();
      char buffer[256];
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) continue;
      const std::lock_guard<std::mutex> lock(mutex_);
      for (ssize_t i = 0; i < got; ++i) arrivals_.push_back(at);
    }
  }

  fs::path root_;
  int master_ = -1, slave_ = -1;
  std::string slaveName_;
  std::thread reader_;
  std::atomic<bool> done_{false};
  std::atomic<bool> realTime_{false};
  std::mutex mutex_;
  std::vector<std::int64_t> arrivals_;
};

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index =
      static_cast<std::size_t>(std::lround(p * static_cast<double>(values.size() - 1)));
  return values[std::min(index, values.size() - 1)];
}

// Adds the overshoot of each gap of one send; false when the send did not deliver its bytes.
bool AddGaps(const std::vector<std::int64_t>& arrivals, int n, std::vector<double>& overshoot) {
  if (arrivals.size() != kBytesPerSend) return false;
  for (std::size_t i = 1; i < arrivals.size(); ++i) {
    const double gapMs = static_cast<double>(arrivals[i] - arrivals[i - 1]) / 1e6;
    overshoot.push_back(gapMs - (kWritePauseMs + n));
  }
  return true;
}

void Report(benchmark::State& state, const Receiver& receiver,
            const std::vector<double>& overshoot) {
  state.counters["reader_rt"] = receiver.RealTime() ? 1 : 0;
  state.counters["gaps"] = static_cast<double>(overshoot.size());
  state.counters["median_over_ms"] = Percentile(overshoot, 0.5);
  state.counters["p99_over_ms"] = Percentile(overshoot, 0.99);
  state.counters["max_over_ms"] = Percentile(overshoot, 1.0);
  state.counters["min_over_ms"] = Percentile(overshoot, 0.0);
}

// Runs the event loop until done() holds, looking every 10 ms.
template <typename Done>
void WaitInEventLoop(Done done) {
  QEventLoop loop;
  QTimer look;
  look.setInterval(10);
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  look.start();
  if (!done()) loop.exec();
}

void BM_Pacing_Window(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int sends = static_cast<int>(state.range(1));
  Receiver receiver(Command(n));
  TmainOptions options;
  options.ModelFolder = (receiver.Root() / "models").string();
  options.PortRoots =
      TPortRoots{(receiver.Root() / "sys").string(), (receiver.Root() / "ports").string()};
  Tmain window(options);
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.show();
  QCoreApplication::processEvents();
  const auto idle = [&] { return !window.DemoWorkerActive() && window.Button1->isEnabled(); };
  std::vector<double> overshoot;
  for (auto _ : state) {
    for (int s = 0; s < sends; ++s) {
      receiver.TakeArrivals();
      const QPointF at(5, 5);
      for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QCoreApplication::postEvent(
            window.Button1, new QMouseEvent(type, at, window.Button1->mapToGlobal(at),
                                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
      }
      // The click is taken at once; the send has started when the controls are off.
      WaitInEventLoop([&] { return !idle() || receiver.Count() > 0; });
      WaitInEventLoop(idle);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the last byte's reading
      if (!AddGaps(receiver.TakeArrivals(), n, overshoot)) {
        state.SkipWithError("a send did not deliver its three bytes");
        return;
      }
    }
  }
  Report(state, receiver, overshoot);
}
BENCHMARK(BM_Pacing_Window)
    ->Args({100, 100})
    ->ArgNames({"n", "sends"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int RunLedsend(const Receiver& receiver, const std::string& command) {
  const std::string program = std::string(LEDTEST_BIN_DIR) + "/ledsend";
  std::vector<std::string> args{
      program,  "-m",   receiver.Model().string(), "-p", receiver.SlaveName(), "-b",
      "115200", command};
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_Pacing_Ledsend(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int sends = static_cast<int>(state.range(1));
  const std::string command = Command(n);
  Receiver receiver(command);
  std::vector<double> overshoot;
  for (auto _ : state) {
    for (int s = 0; s < sends; ++s) {
      receiver.TakeArrivals();
      if (RunLedsend(receiver, command) != 0) {
        state.SkipWithError("ledsend failed");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (!AddGaps(receiver.TakeArrivals(), n, overshoot)) {
        state.SkipWithError("a send did not deliver its three bytes");
        return;
      }
    }
  }
  Report(state, receiver, overshoot);
}
BENCHMARK(BM_Pacing_Ledsend)
    ->Args({100, 100})
    ->ArgNames({"n", "sends"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_Pacing_Reference(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int sends = static_cast<int>(state.range(1));
  Receiver receiver(Command(n));
  std::vector<double> overshoot;
  for (auto _ : state) {
    for (int s = 0; s < sends; ++s) {
      receiver.TakeArrivals();
      std::thread writer([&] {
        prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        const std::int64_t stepNs = static_cast<std::int64_t>(kWritePauseMs + n) * 1000000;
        std::int64_t deadline = MonotonicNs();
        for (const char byte : {'1', '2', '3'}) {
          const timespec at{static_cast<time_t>(deadline / 1000000000), deadline % 1000000000};
          while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
          }
          deadline = MonotonicNs();
          if (write(receiver.Slave(), &byte, 1) != 1) return;
          deadline += stepNs;
        }
      });
      writer.join();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (!AddGaps(receiver.TakeArrivals(), n, overshoot)) {
        state.SkipWithError("the writer did not deliver its three bytes");
        return;
      }
    }
  }
  Report(state, receiver, overshoot);
}
BENCHMARK(BM_Pacing_Reference)
    ->Args({100, 100})
    ->ArgNames({"n", "sends"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv); }
