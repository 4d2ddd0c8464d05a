#pragma once
// What the window benchmarks against a device share: a window on a model folder holding one of
// the repository's models, whose only port is a pseudo-terminal published as a virtual port; the
// benchmark plays the device on the master side.
//
// How it works: the model is copied from models/ into a temporary folder, the pty's slave name is
// linked into a ports folder of its own, and the window is made on those two folders, so it reads
// neither the machine's models nor its real ports; it opens the port as it starts. painted: the
// window is shown on the (offscreen) screen and paints as a user's window does; otherwise it is
// shown without being drawn. A folder or pty that cannot be made ends the benchmark (std::abort):
// there is nothing to measure without one.
#include <stdlib.h>

#include <QCoreApplication>
#include <filesystem>
#include <memory>
#include <string>

#include "app/window/frmmain.h"
#include "bench/ptypair.h"

struct WindowOnPty {
  std::filesystem::path root;
  PtyPair pty;
  std::unique_ptr<Tmain> window;

  WindowOnPty(const std::string& model, bool painted) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "ledtest-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    fs::create_directories(root / "models");
    fs::create_directories(root / "ports");
    fs::create_directories(root / "sys");
    fs::copy_file(fs::path(LEDTEST_SOURCE_DIR) / "models" / model, root / "models" / model);
    fs::create_symlink(pty.path, root / "ports" / "sign");
    TmainOptions options;
    options.ModelFolder = (root / "models").string();
    options.PortRoots = TPortRoots{(root / "sys").string(), (root / "ports").string()};
    window = std::make_unique<Tmain>(options);
    if (!painted) window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    QCoreApplication::processEvents();
  }
  ~WindowOnPty() {
    window.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  WindowOnPty(const WindowOnPty&) = delete;
  WindowOnPty& operator=(const WindowOnPty&) = delete;

  bool Sending() const { return window->DemoWorkerActive() || !window->Button1->isEnabled(); }
};
