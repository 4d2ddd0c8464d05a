// The window's send path: how soon a click on "Send Content" reaches the port, next to a plain
// write(2) of the same bytes, and how long the event loop may stand still while a send pauses.
//
//   bench_window_send       the cases below (offscreen unless QT_QPA_PLATFORM says otherwise)
//
// BM_ClickToFirstByte_Tmain: a mouse press and release posted to "Send Content" of a window on a
// one-row model ("27,81,65,h1,13", 12 bytes), timed from the posting until the first byte is
// readable at the master side of the pseudo-terminal that is the window's port; the thread keeps
// processing its events meanwhile (the worker needs it for the row text). The send's own 30 ms
// after the write is not timed. BM_ClickToFirstByte_PlainWrite: the same 12 bytes written with
// write(2) to the slave side from the same thread, timed until readable at the master.
// BM_ClickToFirstByte_Tmain_Idle: the same click, but the thread then waits in its event loop as
// an idle window does (asleep until an event comes) instead of polling the port in a busy loop,
// which on a machine of few cores takes a core from the send worker; a reader thread (real-time
// priority when granted: counter reader_rt) stamps the first byte at the master side.
// BM_EventLoopGapDuringPause: "Send Content" with "65,SLEEP(2000),66"; a zero-interval timer
// records the longest time between two of its turns while the send runs (counter max_gap_ms).
// BM_StopEndsAWaitingWrite/N: "Send Content" of four N-byte rows in one write (200,000 and 80,000
// bytes) to a pseudo-terminal nobody reads (the write waits for the device, its deadline hours
// away); after 100 ms a click on the stop button, timed from the posting until the send has ended
// and the controls are back (the monitor's line of the aborted write is formatted meanwhile).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sched.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/window/frmmain.h"
#include "bench/windowbenchmain.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// A model folder and a pseudo-terminal published as the only (virtual) port.
struct Bench {
  fs::path root;
  int master = -1, slave = -1;
  std::unique_ptr<Tmain> window;

  explicit Bench(const std::string& sendCommand,
                 const std::string& rows = "Width=8\nDefault1=12345678\n") {
    std::string pattern = (fs::temp_directory_path() / "ledtest-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    fs::create_directories(root / "models");
    fs::create_directories(root / "ports");
    fs::create_directories(root / "sys");
    std::ofstream(root / "models" / "m.ini") << "[BasicParameters]\n"
                                             << rows << "BtnSndCmd=" << sendCommand << "\n";
    char name[128] = {};
    openpty(&master, &slave, name, nullptr, nullptr);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fs::create_symlink(name, root / "ports" / "sign");
    TmainOptions options;
    options.ModelFolder = (root / "models").string();
    options.PortRoots = TPortRoots{(root / "sys").string(), (root / "ports").string()};
    window = std::make_unique<Tmain>(options);
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    QCoreApplication::processEvents();
  }
  ~Bench() {
    window.reset();
    close(master);
    close(slave);
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  bool Readable() const {
    pollfd pfd{master, POLLIN, 0};
    return poll(&pfd, 1, 0) > 0;
  }
  void Drain() const {
    char buffer[256];
    while (read(master, buffer, sizeof buffer) > 0) {
    }
  }
  void PostClick() const { PostClickOn(window->Button1); }
  static void PostClickOn(QPushButton* button) {
    const QPointF at(5, 5);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QCoreApplication::postEvent(
          button, new QMouseEvent(type, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                                  Qt::NoModifier));
    }
  }
  // Waits for the send to end, then lets the window finish what the end queued (its repaint), so
  // the next click is timed on an idle window as an operator's click would be.
  void WaitForSendEnd() const {
    while (window->DemoWorkerActive() || !window->Button1->isEnabled()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }
};

void BM_ClickToFirstByte_Tmain(benchmark::State& state) {
  Bench bench("27,81,65,h1,13");
  for (auto _ : state) {
    const auto start = Clock::now();
    bench.PostClick();
    while (!bench.Readable()) QCoreApplication::processEvents();
    const auto end = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    bench.WaitForSendEnd();
    bench.Drain();
  }
}
// A fixed count: each click is followed by the send's 30 ms, which a minimum of timed seconds would
// multiply into thousands of sends.
BENCHMARK(BM_ClickToFirstByte_Tmain)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);

void BM_ClickToFirstByte_Tmain_Idle(benchmark::State& state) {
  Bench bench("27,81,65,h1,13");
  std::atomic<std::int64_t> arrivedNs{0};
  std::atomic<bool> done{false};
  std::atomic<bool> realTime{false};
  std::thread reader([&] {
    sched_param priority{};
    priority.sched_priority = 10;
    realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0;
    while (!done) {
      pollfd pfd{bench.master, POLLIN, 0};
      if (poll(&pfd, 1, 20) <= 0) continue;
      std::int64_t none = 0;
      arrivedNs.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
      bench.Drain();
    }
  });
  for (auto _ : state) {
    arrivedNs = 0;
    const std::int64_t startNs = Clock::now().time_since_epoch().count();
    bench.PostClick();
    QEventLoop loop;
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, [&] {
      if (arrivedNs.load() != 0 && !bench.window->DemoWorkerActive() &&
          bench.window->Button1->isEnabled()) {
        loop.quit();
      }
    });
    look.start();
    loop.exec();
    state.SetIterationTime(static_cast<double>(arrivedNs.load() - startNs) / 1e9);
    bench.WaitForSendEnd();
  }
  done = true;
  reader.join();
  state.counters["reader_rt"] = realTime ? 1 : 0;
}
BENCHMARK(BM_ClickToFirstByte_Tmain_Idle)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(300);

void BM_ClickToFirstByte_PlainWrite(benchmark::State& state) {
  Bench bench("27,81,65,h1,13");
  const std::string bytes = "\x1bQA12345678\r";
  for (auto _ : state) {
    const auto start = Clock::now();
    if (write(bench.slave, bytes.data(), bytes.size()) < 0) state.SkipWithError("write failed");
    while (!bench.Readable()) {
    }
    const auto end = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    bench.Drain();
  }
}
BENCHMARK(BM_ClickToFirstByte_PlainWrite)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(2.0);

void BM_EventLoopGapDuringPause(benchmark::State& state) {
  Bench bench("65,SLEEP(2000),66");
  double worstMs = 0;
  for (auto _ : state) {
    double maxGapMs = 0;
    QElapsedTimer sinceTurn;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
      const double gap = static_cast<double>(sinceTurn.nsecsElapsed()) / 1e6;
      if (gap > maxGapMs) maxGapMs = gap;
      sinceTurn.restart();
    });
    QEventLoop loop;
    QTimer done;
    done.setInterval(1);
    QObject::connect(&done, &QTimer::timeout, [&] {
      if (!bench.window->DemoWorkerActive() && bench.window->Button1->isEnabled()) loop.quit();
    });
    bench.PostClick();
    sinceTurn.start();
    turn.start();
    done.start();
    loop.exec();
    turn.stop();
    done.stop();
    bench.Drain();
    if (maxGapMs > worstMs) worstMs = maxGapMs;
    state.counters["max_gap_ms"] = worstMs;
  }
}
BENCHMARK(BM_EventLoopGapDuringPause)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_StopEndsAWaitingWrite(benchmark::State& state) {
  Bench bench("h1,h1,h1,h1", "Width=" + std::to_string(state.range(0)) + "\nDefault1=x\n");
  for (auto _ : state) {
    bench.PostClick();
    QElapsedTimer filling;
    filling.start();
    while (filling.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (!bench.window->DemoWorkerActive()) {
      state.SkipWithError("the write did not wait");
      break;
    }
    const auto start = Clock::now();
    Bench::PostClickOn(bench.window->Button2);
    while (bench.window->DemoWorkerActive() || !bench.window->Button1->isEnabled()) {
      QCoreApplication::processEvents();
    }
    const auto end = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    bench.WaitForSendEnd();
    bench.Drain();
  }
}
BENCHMARK(BM_StopEndsAWaitingWrite)
    ->Arg(50000)
    ->Arg(20000)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv); }
