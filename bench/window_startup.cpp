// Start-up cost of the main window, next to a minimal Qt window, and the time of findfiles on a
// crowded folder.
//
//   bench_window_startup                      the Google Benchmark cases below (offscreen)
//   bench_window_startup --cold=tmain|plain   one first showing in a fresh process, in ms
//   bench_window_startup --rss-of=PROGRAM     starts PROGRAM (e.g. build/bin/ledtest), lets it
//                                             show itself for 3 s and prints its peak resident
//                                             memory (VmHWM) in MB; DISPLAY or QT_QPA_PLATFORM
//                                             decide where it shows
//
// Tmain is built on the sample models (models/ of the source tree) with one pseudo-terminal as its
// only port, so its first showing lists the models, applies model 0 and opens a real port, as the
// tool does at start. The minimal window holds the same number of plain widgets (27) and shows.
// Each case counts construction, show() and the processing until the window is exposed.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "app/myfunction.h"
#include "app/uihooks.h"
#include "app/window/frmmain.h"
#include "app/window/windowservices.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidgetCount = 27;  // the controls of Tmain

struct Scratch {
  fs::path root;
  std::string ports, sys;
  int master = -1, slave = -1;

  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "ledtest-bench-XXXXXX").string();
    root = mkdtemp(pattern.data());
    ports = (root / "ports").string();
    sys = (root / "sys").string();
    fs::create_directories(ports);
    fs::create_directories(sys);
    char name[128] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) == 0) {
      termios raw{};
      tcgetattr(slave, &raw);
      cfmakeraw(&raw);
      tcsetattr(slave, TCSANOW, &raw);
      fs::create_symlink(name, ports + "/sign");
    }
  }
  ~Scratch() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

TmainOptions SampleOptions() {
  TmainOptions options;
  options.ModelFolder = LEDTEST_SOURCE_DIR "/models";
  options.PortRoots = TPortRoots{TheScratch().sys, TheScratch().ports};
  return options;
}

void WaitExposed(QWidget& window) {
  window.show();
  for (int i = 0; i < 1000; ++i) {
    QCoreApplication::processEvents();
    if (window.windowHandle() != nullptr && window.windowHandle()->isExposed()) return;
  }
}

std::unique_ptr<QWidget> PlainWindow() {
  auto window = std::make_unique<QWidget>();
  window->setFixedSize(754, 333);
  for (int i = 0; i < kWidgetCount; ++i) {
    auto* child = new QWidget(window.get());
    child->setGeometry((i % 9) * 80, (i / 9) * 100, 70, 90);
  }
  return window;
}

void BM_FirstShowing_Tmain(benchmark::State& state) {
  for (auto _ : state) {
    auto window = std::make_unique<Tmain>(SampleOptions());
    WaitExposed(*window);
    state.PauseTiming();
    window.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstShowing_Tmain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FirstShowing_MinimalWindow(benchmark::State& state) {
  for (auto _ : state) {
    auto window = PlainWindow();
    WaitExposed(*window);
    state.PauseTiming();
    window.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstShowing_MinimalWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// findfiles on a folder of 10,000 files of which 3 are models.
void BM_FindFiles_10000Files3Models(benchmark::State& state) {
  const fs::path folder = TheScratch().root / "crowded";
  if (!fs::exists(folder)) {
    fs::create_directories(folder);
    for (int i = 0; i < 10000 - 3; ++i) {
      std::ofstream(folder / ("file" + std::to_string(i) + ".txt")) << "x";
    }
    for (const char* model : {"a.ini", "B.INI", "c.Ini"}) std::ofstream(folder / model) << "[x]";
  }
  std::size_t found = 0;
  for (auto _ : state) {
    const auto list = findfiles(folder.string(), ".ini");
    found = static_cast<std::size_t>(list->Count());
    benchmark::DoNotOptimize(found);
  }
  state.counters["models"] = static_cast<double>(found);
}
BENCHMARK(BM_FindFiles_10000Files3Models)->Unit(benchmark::kMillisecond);

double VmHwmMb(const std::string& statusPath) {
  std::ifstream status(statusPath);
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return -1;
}

int ColdRun(const std::string& which) {
  QElapsedTimer timer;
  timer.start();
  std::unique_ptr<QWidget> window;
  if (which == "tmain") {
    window = std::make_unique<Tmain>(SampleOptions());
  } else {
    window = PlainWindow();
  }
  WaitExposed(*window);
  const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  std::printf("cold first showing (%s): %.1f ms, own peak resident %.1f MB\n", which.c_str(), ms,
              VmHwmMb("/proc/self/status"));
  return 0;
}

int RssOf(const std::string& program) {
  QProcess tool;
  tool.setProgram(QString::fromStdString(program));
  tool.start();
  if (!tool.waitForStarted(5000)) {
    std::fprintf(stderr, "cannot start %s\n", program.c_str());
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));
  const std::string status = "/proc/" + std::to_string(tool.processId()) + "/status";
  std::printf("%s: peak resident %.1f MB after 3 s\n", program.c_str(), VmHwmMb(status));
  tool.terminate();
  if (!tool.waitForFinished(3000)) tool.kill();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--rss-of=", 0) == 0) {
      QCoreApplication core(argc, argv);
      return RssOf(arg.substr(9));
    }
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  windowservices::InstallEventLoopHooks();
  uihooks::SetMessageBoxFunction([](const AnsiString&, const AnsiString&) {});
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--cold=", 0) == 0) return ColdRun(arg.substr(7));
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
