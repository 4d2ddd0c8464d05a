#pragma once
// What the window tests share: one QApplication for the test program (offscreen), a recorder in
// place of the message box, a temporary folder with model files, pseudo-terminals published as
// virtual ports, and a window built on those folders so that no test reads the program's models
// or finds the machine's real ports.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGlyphRun>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/uihooks.h"
#include "app/window/frmmain.h"
#include "app/window/qtext.h"
#include "app/window/windowservices.h"
#include "gtest/gtest.h"

// Under ThreadSanitizer: Qt's libraries are not instrumented, so the memory traffic of Qt's own
// helper threads (the raster engine paints with a thread pool) shows without the synchronisation
// that orders it. What Qt's libraries do themselves is left out; every access of this project's
// code, and all synchronisation, is still checked. (Each test program includes this header once.)
// GLib is Qt's event dispatcher here: the threads Qt starts for itself hand GLib's memory between
// them the same way.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt6Core.so.6\n"
         "called_from_lib:libQt6Gui.so.6\n"
         "called_from_lib:libQt6Widgets.so.6\n"
         "called_from_lib:libglib-2.0.so.0\n";
}

namespace windowtest {

// One QApplication for the whole test program, created before the first test.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "window_test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    windowservices::InstallEventLoopHooks();
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};
inline ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Records every message box (from any thread) instead of showing it.
class BoxRecorder {
 public:
  struct Box {
    AnsiString Title;
    AnsiString Text;
    bool operator==(const Box&) const = default;
    friend void PrintTo(const Box& box, std::ostream* os) {
      *os << "{\"" << box.Title << "\", \"" << box.Text << "\"}";
    }
  };

  BoxRecorder() {
    previous_ =
        uihooks::SetMessageBoxFunction([this](const AnsiString& title, const AnsiString& text) {
          std::lock_guard lock(mutex_);
          boxes_.push_back({title, text});
          if (onBox_) onBox_(boxes_.back());
        });
  }
  ~BoxRecorder() { uihooks::SetMessageBoxFunction(previous_); }

  std::vector<Box> Boxes() const {
    std::lock_guard lock(mutex_);
    return boxes_;
  }
  std::vector<AnsiString> Texts() const {
    std::vector<AnsiString> texts;
    for (const Box& box : Boxes()) texts.push_back(box.Text);
    return texts;
  }
  std::size_t Count() const { return Boxes().size(); }
  void Clear() {
    std::lock_guard lock(mutex_);
    boxes_.clear();
  }
  // Runs on the thread that shows the box, with the recorder locked.
  void OnBox(std::function<void(const Box&)> fn) {
    std::lock_guard lock(mutex_);
    onBox_ = std::move(fn);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Box> boxes_;
  std::function<void(const Box&)> onBox_;
  uihooks::MessageBoxFunction previous_;
};

// A temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ledtest-window-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }
  std::string Sub(const std::string& name) const {
    const std::string sub = path_ + "/" + name;
    std::filesystem::create_directories(sub);
    return sub;
  }
  // Writes bytes (GBK or anything) to path_/name.
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string file = path_ + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
  }

 private:
  std::string path_;
};

// A pseudo-terminal published in a virtual ports folder. The test keeps both ends open and reads
// what the window writes from the master.
class TestPty {
 public:
  TestPty(const std::string& portsFolder, const std::string& name) {
    char slaveName[128] = {};
    if (openpty(&master_, &slave_, slaveName, nullptr, nullptr) != 0) return;
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    device_ = slaveName;
    link_ = portsFolder + "/" + name;
    std::filesystem::create_directories(portsFolder);
    std::filesystem::create_symlink(device_, link_);
  }
  ~TestPty() {
    Vanish();
    if (master_ >= 0) close(master_);
  }
  bool Ok() const { return master_ >= 0; }
  const std::string& Link() const { return link_; }
  const std::string& Device() const { return device_; }

  // Everything that arrives until nothing came for idleMs (or totalMs passed).
  std::string ReadUntilIdle(int idleMs = 150, int totalMs = 5000) {
    std::string bytes;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs);
    while (std::chrono::steady_clock::now() < end) {
      pollfd pfd{master_, POLLIN, 0};
      if (poll(&pfd, 1, idleMs) <= 0) break;
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }
  // What the device sends: bytes written at the master end, to be read at the port.
  bool Write(const std::string& bytes) {
    return ::write(master_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // Reads what is there now without waiting.
  std::string ReadNow() {
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }
  // The port disappears: the link goes and the test's own slave end closes; with hangUp the
  // master closes too, so that every later write of the window fails.
  void Vanish(bool hangUp = false) {
    if (!link_.empty()) {
      std::error_code ignored;
      std::filesystem::remove(link_, ignored);
    }
    if (slave_ >= 0) {
      close(slave_);
      slave_ = -1;
    }
    if (hangUp && master_ >= 0) {
      close(master_);
      master_ = -1;
    }
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string device_;
  std::string link_;
};

// A model file's text from its sections; values are GBK bytes.
inline std::string Model(const std::string& basic, const std::string& more = "") {
  return "[BasicParameters]\n" + basic + more;
}

// The folders of one test: models/, ports/ (virtual ports) and sys/ (an empty tty class).
struct WindowFolders {
  static std::string Private(const std::string& folder) {
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    return folder;
  }

  TempFolder Root;
  std::string Models = Root.Sub("models");
  std::string Ports = Private(Root.Sub("ports"));  // as the window's own ports folder is made
  std::string Sys = Root.Sub("sys");

  std::string WriteModel(const std::string& name, const std::string& bytes) const {
    return Root.Write("models/" + name, bytes);
  }
  TmainOptions Options() const {
    TmainOptions options;
    options.ModelFolder = Models;
    options.PortRoots = TPortRoots{Sys, Ports};
    return options;
  }
};

// Shows the window and lets it run its first showing.
inline void ShowWindow(Tmain& window) {
  window.show();
  QCoreApplication::processEvents();
}

// Shows the window without putting it on the (offscreen) screen: it runs its first showing and
// behaves as shown, but is never painted. Threaded tests use it because Qt's raster engine paints
// with helper threads of its own, whose uninstrumented work ThreadSanitizer would report.
inline void ShowWindowUnpainted(Tmain& window) {
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.show();
  QCoreApplication::processEvents();
}

// Shows and activates the window so that it has the keyboard focus.
inline bool ShowActive(Tmain& window) {
  window.show();
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window);
}

// Processes events until done() or the timeout; true when done() became true.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QTest::qSleep(1);
  }
  return true;
}

// Processes events until the window's send (on its worker) has ended and the controls are back.
inline bool WaitForSendEnd(Tmain& window, int timeoutMs = 10000) {
  return WaitFor([&] { return !window.DemoWorkerActive() && window.Button1->isEnabled(); },
                 timeoutMs);
}

// Clicks a send button and waits for its send to end.
inline bool ClickAndWait(Tmain& window, QPushButton* button) {
  QTest::mouseClick(button, Qt::LeftButton);
  return WaitForSendEnd(window);
}

// Reads the pty while the user-interface thread keeps processing events (a demonstration worker
// needs it for every step) until at least count bytes came or the timeout passed.
inline std::string ReadWhileProcessing(TestPty& pty, std::size_t count, int timeoutMs = 5000) {
  std::string bytes;
  WaitFor(
      [&] {
        bytes += pty.ReadNow();
        return bytes.size() >= count;
      },
      timeoutMs);
  return bytes;
}

// The family of the face that writes text in font (the first one when the text takes several).
inline std::string FamilyWriting(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const QList<QGlyphRun> runs = layout.glyphRuns();
  return runs.isEmpty() ? std::string() : runs.first().rawFont().familyName().toStdString();
}

// Opens the context menu of widget as a right click at `at` does and returns its actions'
// captions; triggers the action at index trigger first when it is one of them.
inline QStringList ContextMenuCaptions(QWidget* widget, QPoint at, int trigger = -1) {
  QStringList captions;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    for (QAction* action : menu->actions()) captions << action->text();
    if (trigger >= 0 && trigger < menu->actions().size()) menu->actions()[trigger]->trigger();
    menu->close();
  });
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
  QCoreApplication::sendEvent(widget, &event);
  return captions;
}

inline AnsiString Text(const QLabel* label) { return FromQ(label->text()); }
inline AnsiString Text(const QPushButton* button) { return FromQ(button->text()); }

// GBK bytes of the tool's Chinese texts, spelled out so that a wrong conversion shows.
inline const AnsiString kErrorTitle = "\xB4\xED\xCE\xF3";   // 错误
inline const AnsiString kStopCaption = "\xCD\xA3\xD6\xB9";  // 停止
inline const AnsiString kNoPort = "\xCE\xDE";               // 无
inline const AnsiString kStopFirst =
    "\xC7\xEB\xCF\xC8\xCD\xA3\xD6\xB9\xCA\xE4\xB3\xF6\xA3\xA1";  // 请先停止输出！
inline const AnsiString kNoDemo =
    "\xD1\xDD\xCA\xBE\xC4\xDA\xC8\xDD\xC3\xBB\xD3\xD0\xB6\xA8\xD2\xE5\xA3\xA1";  // 演示内容没有定义！
inline const AnsiString kPortError = "port error\xA3\xA1";                       // port error！
// What follows the port error of a name that leads nowhere when no port exists.
inline const AnsiString kNoSuchPortAdvice =
    "\nNo such file or directory. Unplugged? No serial ports are found.";

}  // namespace windowtest
