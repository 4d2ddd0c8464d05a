// The part of ledsend's interrupts that is the same on every system (tools/ledsend/interrupts.h):
// the count, the first signal and its exit status, and the abort the handlers call.
#include "tools/ledsend/interrupts.h"

namespace ledsend {
namespace {

std::atomic<int> g_count{0};
std::atomic<int> g_first{0};

}  // namespace

void TInterrupts::Note(int signal) {
  int none = 0;
  g_first.compare_exchange_strong(none, signal);
  g_count.fetch_add(1);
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

void TInterrupts::RunAbort() {
  std::lock_guard lock(abortMutex_);
  if (abort_) abort_();
}

}  // namespace ledsend
