#pragma once
// The main of a benchmark of the window: offscreen unless QT_QPA_PLATFORM says otherwise, the
// window's event-loop hooks installed and message boxes silenced (nobody is there to close them),
// then the Google Benchmark cases the command line picks. Application is the QApplication to make,
// or a class of its own that watches the events (bench/window_answer.cpp).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "app/uihooks.h"
#include "app/window/windowservices.h"

template <typename Application = QApplication>
int RunWindowBenchmarks(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  Application app(argc, argv);
  windowservices::InstallEventLoopHooks();
  uihooks::SetMessageBoxFunction([](const AnsiString&, const AnsiString&) {});
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
