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

std::atomic<int> g_count{0};
std::atomic<int> g_first{0};
std::atomic<TInterrupts*> g_instance{nullptr};

constexpr int kSigHup = 1;

}  // namespace

// The handler's view of the instance: the wake-up and the abort.
class TInterruptsAccess {
 public:
  static void Interrupt(TInterrupts& self) {
    self.wake_.Wake();
    std::lock_guard lock(self.abortMutex_);
    if (self.abort_) self.abort_();
  }
};

namespace {

BOOL WINAPI OnControl(DWORD type) {
  const int signal = (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) ? SIGINT : kSigHup;
  int none = 0;
  g_first.compare_exchange_strong(none, signal);
  g_count.fetch_add(1);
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

const std::atomic<int>& TInterrupts::Count() const { return g_count; }

int TInterrupts::ExitStatus() const {
  const int first = g_first.load();
  return first > 0 ? 128 + first : 0;
}

void TInterrupts::SetAbort(std::function<void()> abort) {
  std::lock_guard lock(abortMutex_);
  abort_ = std::move(abort);
}

void TInterrupts::Watch() {}

void ReserveStandardStreams() {}

}  // namespace ledsend
