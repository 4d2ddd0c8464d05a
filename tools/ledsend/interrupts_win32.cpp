// ledsend's interrupts and standard streams on Windows.
//
// How it works: the console's control handler (SetConsoleCtrlHandler) counts Ctrl+C and
// Ctrl+Break as SIGINT and a closed console window, log-off or shut-down as SIGHUP, so the exit
// statuses are those of Linux (130 for Ctrl+C). Windows runs the handler on a thread of its own,
// so it raises the pause's wake-up and calls the abort of a port write waiting at that moment
// itself. A closed output makes a write fail as on Linux; there is nothing to ignore. The
// standard streams of a Windows program are never taken by a later file, so nothing is reserved.
#include <windows.h>

#include <csignal>

#include "tools/ledsend/interrupts.h"

namespace ledsend {
namespace {

std::atomic<TInterrupts*> g_instance{nullptr};

constexpr int kSigHup = 1;

}  // namespace

// The handler's view of the instance: the signal's count, the wake-up and the abort.
class TInterruptsAccess {
 public:
  static void Note(int signal) { TInterrupts::Note(signal); }
  static void Interrupt(TInterrupts& self) {
    self.wake_.Wake();
    self.RunAbort();
  }
};

namespace {

BOOL WINAPI OnControl(DWORD type) {
  TInterruptsAccess::Note((type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) ? SIGINT : kSigHup);
  if (TInterrupts* self = g_instance.load()) TInterruptsAccess::Interrupt(*self);
  return TRUE;
}

}  // namespace

TInterrupts::TInterrupts() {
  g_instance = this;
  SetConsoleCtrlHandler(OnControl, TRUE);
}

TInterrupts::~TInterrupts() {
  SetConsoleCtrlHandler(OnControl, FALSE);
  g_instance = nullptr;
}

void TInterrupts::Watch() {}

void ReserveStandardStreams() {}

}  // namespace ledsend
