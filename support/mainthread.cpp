/*
 * All state lives in one Queue reached through Q() and guarded by its single mutex. Synchronize
 * and Post wrap a function in a shared Call and pass it to Enqueue, which notifies changed and
 * invokes the wake function. Drain pops each Call and runs it outside the lock. For a waited Call,
 * Drain stores the exception and sets done under the lock, so the blocked Synchronize returns or
 * rethrows.
 */
#include "support/mainthread.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

namespace mainthread {
namespace {

// The queue and a waiting Synchronize caller share this record, so it stays alive whichever side
// lets go first. done and error change only under the mutex.
struct Call {
  std::function<void()> fn;
  bool waited = false;  // a Synchronize() caller waits for done
  bool done = false;
  std::exception_ptr error;
};

struct Queue {
  std::mutex mutex;
  std::condition_variable changed;  // a call was queued or finished, or Wake() was called
  std::deque<std::shared_ptr<Call>> calls;
  std::thread::id ui;
  bool bound = false;
  std::function<void()> wake;
  std::function<void(std::exception_ptr)> unhandled;
  // Counts Wake() calls, so DrainUntil can tell a wake that came after it looked from a plain
  // timeout.
  unsigned long wakeups = 0;
};

Queue& Q() {
  static Queue q;
  return q;
}

}  // namespace

void ReportUnhandled(const std::exception_ptr& error) {
  std::function<void(std::exception_ptr)> handler;
  {
    std::lock_guard lock(Q().mutex);
    // The handler is copied under the lock and run outside it, so it may call SetUnhandledHandler
    // or Post without deadlocking on the mutex.
    handler = Q().unhandled;
  }
  if (handler) {
    handler(error);
    return;
  }
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    (void)std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
    (void)std::fprintf(stderr, "unknown exception in a queued call\n");
  }
}

namespace {

void Enqueue(const std::shared_ptr<Call>& call) {
  std::function<void()> wake;
  {
    std::lock_guard lock(Q().mutex);
    Q().calls.push_back(call);
    wake = Q().wake;
  }
  Q().changed.notify_all();
  // The wake function is called outside the lock, so one that calls back into this queue does not
  // deadlock.
  if (wake) wake();
}

}  // namespace

void BindToCurrentThread() {
  std::lock_guard lock(Q().mutex);
  Q().ui = std::this_thread::get_id();
  Q().bound = true;
}

void Unbind() {
  std::lock_guard lock(Q().mutex);
  Q().bound = false;
}

bool IsMainThread() {
  std::lock_guard lock(Q().mutex);
  return Q().bound && Q().ui == std::this_thread::get_id();
}

void SetWakeFunction(std::function<void()> wake) {
  std::lock_guard lock(Q().mutex);
  Q().wake = std::move(wake);
}

void SetUnhandledHandler(std::function<void(std::exception_ptr)> handler) {
  std::lock_guard lock(Q().mutex);
  Q().unhandled = std::move(handler);
}

void Synchronize(const std::function<void()>& fn) {
  bool runHere;
  {
    std::lock_guard lock(Q().mutex);
    // If the bound thread queued the call instead, it would wait for a Drain that only it can run.
    runHere = !Q().bound || Q().ui == std::this_thread::get_id();
  }
  if (runHere) {
    fn();
    return;
  }
  auto call = std::make_shared<Call>();
  call->fn = fn;
  call->waited = true;
  Enqueue(call);
  // The error is taken out of the record, so that the exception object is released on this thread
  // alone (its reference count lives in the uninstrumented runtime, invisible to ThreadSanitizer).
  std::exception_ptr error;
  {
    std::unique_lock lock(Q().mutex);
    Q().changed.wait(lock, [&] { return call->done; });
    error = std::move(call->error);
  }
  if (error) std::rethrow_exception(error);
}

void Post(std::function<void()> fn) {
  auto call = std::make_shared<Call>();
  call->fn = std::move(fn);
  Enqueue(call);
}

int Drain() {
  int ran = 0;
  for (;;) {
    std::shared_ptr<Call> call;
    {
      std::lock_guard lock(Q().mutex);
      if (Q().calls.empty()) break;
      call = Q().calls.front();
      // One call is taken per pass and run unlocked, so calls it queues, or that other threads
      // queue meanwhile, run in this same Drain.
      Q().calls.pop_front();
    }
    std::exception_ptr error;
    try {
      call->fn();
    } catch (...) {
      error = std::current_exception();
    }
    ++ran;
    if (call->waited) {
      {
        std::lock_guard lock(Q().mutex);
        call->error = std::move(error);
        call->done = true;
      }
      Q().changed.notify_all();
    } else if (error) {
      ReportUnhandled(error);
    }
  }
  return ran;
}

void Wake() {
  {
    std::lock_guard lock(Q().mutex);
    ++Q().wakeups;
  }
  Q().changed.notify_all();
}

void DrainUntil(const std::function<bool()>& done) {
  for (;;) {
    Drain();
    if (done()) return;
    std::unique_lock lock(Q().mutex);
    const unsigned long seen = Q().wakeups;
    // The wait ends early when a call is queued or wakeups moves past seen (seen 3, one Wake makes
    // it 4), and otherwise after 5 ms. The loop then drains and checks done again.
    Q().changed.wait_for(lock, std::chrono::milliseconds(5),
                         [&] { return !Q().calls.empty() || Q().wakeups != seen; });
  }
}

void JoinDraining(std::thread& thread, const std::atomic<bool>& finished) {
  if (!thread.joinable()) return;
  bool otherThread;
  {
    std::lock_guard lock(Q().mutex);
    otherThread = Q().bound && Q().ui != std::this_thread::get_id();
  }
  if (otherThread) {
    thread.join();
    return;
  }
  DrainUntil([&] { return finished.load(); });
  thread.join();
  // Runs calls that were queued after DrainUntil's last Drain but before done() was seen true.
  Drain();
}

}  // namespace mainthread
