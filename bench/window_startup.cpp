// Start-up cost of the main window, next to a minimal Qt window, and the time of findfiles on a
// crowded folder.
//
//   bench_window_startup                      the Google Benchmark cases below (offscreen)
//   bench_window_startup --cold=tmain|kinds|plain
//                                             one first showing in a fresh process, in ms
//   bench_window_startup --cold-ratio=N       N rounds of the three cold runs, each in a fresh
//                                             process, in turn (tmain, kinds, plain): the median
//                                             of each one's exposed time (from main), launch time
//                                             (from starting the process) and process cpu, and
//                                             Tmain's over the same-kinds and the plain window's.
//                                             Run it with DISPLAY and QT_QPA_PLATFORM=xcb for the
//                                             start-up a user sees on an X server
//   bench_window_startup --rss-of=PROGRAM     starts PROGRAM (e.g. build/bin/ledtest), lets it
//                                             show itself for 3 s and prints its peak resident
//                                             memory (VmHWM) in MB; DISPLAY or QT_QPA_PLATFORM
//                                             decide where it shows
//
// Tmain is built on the sample models (models/ of the source tree) with one pseudo-terminal as its
// only port, so its first showing lists the models, applies model 0 and opens a real port, as the
// tool does at start. The minimal window holds the same number of plain widgets (27) and shows.
// Each case counts construction, show() and the processing until the window is exposed.
// BM_FirstShowing_Tmain_MachinePorts compares the first showing on the machine's own ports
// without and with udev; BM_VirtualDisplayToListEntry times a virtual display's way into the list.
#include <benchmark/benchmark.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/myfunction.h"
#include "app/uihooks.h"
#include "app/virtuallinks.h"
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

// The same 27 controls as Tmain (panels, row edits, labels, buttons, lists of which one is
// editable, group boxes, memo) at their places with short captions, and no logic: no models, no
// port, default fonts.
std::unique_ptr<QWidget> SameKindsWindow() {
  auto window = std::make_unique<QWidget>();
  window->setFixedSize(754, 333);
  auto* top = new QFrame(window.get());
  top->setGeometry(0, 0, 754, 89);
  auto* rest = new QFrame(window.get());
  rest->setGeometry(0, 89, 754, 244);
  for (int i = 0; i < 4; ++i)
    (new QLineEdit(QStringLiteral("888"), top))->setGeometry(32, 8 + 70 * i, 705, 70);
  for (int i = 0; i < 3; ++i) {
    (new QPushButton(QStringLiteral("Button"), rest))->setGeometry(277 + 152 * i, 8, 120, 35);
  }
  (new QPushButton(QStringLiteral("Send"), rest))->setGeometry(671, 50, 51, 25);
  (new QLabel(QStringLiteral("Label2"), rest))->move(40, 8);
  (new QLabel(QStringLiteral("Command:"), rest))->move(31, 56);
  (new QComboBox(rest))->setGeometry(95, 52, 569, 21);
  auto* group1 = new QGroupBox(QStringLiteral("PortsConfig"), rest);
  group1->setGeometry(13, 84, 391, 150);
  for (int i = 0; i < 5; ++i) {
    (new QLabel(QStringLiteral("Label:"), group1))
        ->move(14 + 70 * i, 108 - (i < 2 ? 74 - 34 * i : 0));
    auto* list = new QComboBox(group1);
    if (i == 1) list->setEditable(true);  // the port list is editable
    list->setGeometry(73 + 60 * i, 30 + 34 * (i % 3), 57, 21);
  }
  auto* group2 = new QGroupBox(QStringLiteral("About"), rest);
  group2->setGeometry(436, 84, 281, 150);
  (new QPlainTextEdit(QStringLiteral("Memo1"), group2))->setGeometry(6, 20, 267, 117);
  auto* hidden = new QLabel(QStringLiteral("Label4"), rest);  // the 27th, hidden like Label4
  hidden->hide();
  return window;
}

// Times the first showing of a Tmain with these options, each iteration a new window.
void TimeFirstShowings(benchmark::State& state, const TmainOptions& options) {
  for (auto _ : state) {
    auto window = std::make_unique<Tmain>(options);
    WaitExposed(*window);
    state.PauseTiming();
    window.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}

void BM_FirstShowing_Tmain(benchmark::State& state) { TimeFirstShowings(state, SampleOptions()); }
BENCHMARK(BM_FirstShowing_Tmain)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same without any port (the list shows "无" and the opening fails at once): what the
// first showing costs apart from opening the serial port.
void BM_FirstShowing_Tmain_NoPort(benchmark::State& state) {
  TmainOptions options = SampleOptions();
  options.PortRoots.VirtualPorts = TheScratch().sys;  // an empty folder
  TimeFirstShowings(state, options);
}
BENCHMARK(BM_FirstShowing_Tmain_NoPort)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The first showing on the machine's own tty class, read from the folder as before (udev:0: no
// udev enumeration, no udev monitor) and through udev (udev:1: enumeration, monitor and the
// entries' descriptions), in one run so that the two compare on the same machine state.
void BM_FirstShowing_Tmain_MachinePorts(benchmark::State& state) {
  TmainOptions options = SampleOptions();
  options.PortRoots.SysClassTty = "/sys/class/tty";
  options.PortRoots.Udev = state.range(0) != 0;
  TimeFirstShowings(state, options);
}
BENCHMARK(BM_FirstShowing_Tmain_MachinePorts)
    ->ArgName("udev")
    ->Arg(0)
    ->Arg(1)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// A virtual display appears (its lock file, then its link, as ledsim publishes them) in the
// folder of a shown window: the time until the "Ports:" list holds its entry.
void BM_VirtualDisplayToListEntry(benchmark::State& state) {
  Tmain window(SampleOptions());
  WaitExposed(window);
  const std::string link = TheScratch().ports + "/appearing";
  const auto listed = [&] { return window.ComboBox1->findText(QString::fromStdString(link)) >= 0; };
  for (auto _ : state) {
    TLinkLock lock;
    lock.Take(link);
    fs::create_symlink(fs::read_symlink(TheScratch().ports + "/sign"), link);
    while (!listed()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    state.PauseTiming();
    fs::remove(link);
    lock.Release();
    while (listed()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // Past the list's shortest time between two readings: the display appears some time after
    // the previous change, as it does in use.
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 100)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_VirtualDisplayToListEntry)->Unit(benchmark::kMillisecond)->Iterations(100);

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

void BM_FirstShowing_SameKindsWindow(benchmark::State& state) {
  for (auto _ : state) {
    auto window = SameKindsWindow();
    WaitExposed(*window);
    state.PauseTiming();
    window.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstShowing_SameKindsWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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

// One first showing in a fresh process, timed from before the QApplication is made (startNs):
// application, construction, and show() until exposed.
int ColdRun(const std::string& which, QElapsedTimer& sinceStart) {
  const double appMs = static_cast<double>(sinceStart.nsecsElapsed()) / 1e6;
  std::unique_ptr<QWidget> window;
  if (which == "tmain") {
    window = std::make_unique<Tmain>(SampleOptions());
  } else if (which == "kinds") {
    window = SameKindsWindow();
  } else {
    window = PlainWindow();
  }
  const double builtMs = static_cast<double>(sinceStart.nsecsElapsed()) / 1e6;
  WaitExposed(*window);
  const double shownMs = static_cast<double>(sinceStart.nsecsElapsed()) / 1e6;
  timespec cpu{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  const double cpuMs =
      static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;
  std::printf(
      "cold %-5s: application %.1f ms, constructed %.1f ms, exposed %.1f ms after start; "
      "process cpu %.1f ms; peak resident %.1f MB\n",
      which.c_str(), appMs, builtMs, shownMs, cpuMs, VmHwmMb("/proc/self/status"));
  // The line goes out at once: --cold-ratio stamps its arrival as the moment the window showed.
  (void)std::fflush(stdout);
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

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Runs this program with --cold=WHICH and reads the exposed time and the process cpu of its line;
// launchMs is the time from starting the process to that line's arrival: the start-up a user waits
// for, with the program's loading, the application and the window system's connection.
bool ColdFigures(const QString& self, const QString& which, double& exposedMs, double& cpuMs,
                 double& launchMs) {
  QProcess run;
  QElapsedTimer sinceLaunch;
  sinceLaunch.start();
  run.start(self, {QStringLiteral("--cold=") + which});
  if (!run.waitForReadyRead(60000)) return false;
  launchMs = static_cast<double>(sinceLaunch.nsecsElapsed()) / 1e6;
  if (!run.waitForFinished(60000) || run.exitCode() != 0) return false;
  const std::string line = run.readAllStandardOutput().toStdString();
  const std::size_t exposed = line.find("ms, exposed ");
  const std::size_t cpu = line.find("process cpu ");
  if (exposed == std::string::npos || cpu == std::string::npos) return false;
  exposedMs = std::atof(line.c_str() + exposed + 12);
  cpuMs = std::atof(line.c_str() + cpu + 12);
  return true;
}

int ColdRatio(int rounds) {
  const QString self = QCoreApplication::applicationFilePath();
  const char* const kinds[] = {"tmain", "kinds", "plain"};
  std::vector<double> exposed[3], cpu[3], launch[3];
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < 3; ++k) {
      double exposedMs = 0, cpuMs = 0, launchMs = 0;
      if (!ColdFigures(self, QString::fromLatin1(kinds[k]), exposedMs, cpuMs, launchMs)) {
        (void)std::fprintf(stderr, "the cold run of %s failed\n", kinds[k]);
        return 1;
      }
      exposed[k].push_back(exposedMs);
      cpu[k].push_back(cpuMs);
      launch[k].push_back(launchMs);
    }
  }
  for (int k = 0; k < 3; ++k) {
    std::printf(
        "cold %-5s: median of %d: exposed %.1f ms after main, %.1f ms after launch, process cpu "
        "%.1f ms\n",
        kinds[k], rounds, Median(exposed[k]), Median(launch[k]), Median(cpu[k]));
  }
  std::printf("tmain / kinds: exposed %.3f, launch %.3f, process cpu %.3f\n",
              Median(exposed[0]) / Median(exposed[1]), Median(launch[0]) / Median(launch[1]),
              Median(cpu[0]) / Median(cpu[1]));
  std::printf("tmain / plain: exposed %.3f, launch %.3f, process cpu %.3f\n",
              Median(exposed[0]) / Median(exposed[2]), Median(launch[0]) / Median(launch[2]),
              Median(cpu[0]) / Median(cpu[2]));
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
    if (arg.rfind("--cold-ratio=", 0) == 0) {
      QCoreApplication core(argc, argv);
      return ColdRatio(std::max(1, std::atoi(arg.c_str() + 13)));
    }
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QElapsedTimer sinceStart;
  sinceStart.start();
  QApplication app(argc, argv);
  windowservices::InstallEventLoopHooks();
  uihooks::SetMessageBoxFunction([](const AnsiString&, const AnsiString&) {});
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--cold=", 0) == 0) return ColdRun(arg.substr(7), sinceStart);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
