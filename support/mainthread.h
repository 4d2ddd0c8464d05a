#pragma once
// The main-thread queue: runs calls of worker threads on the user-interface thread.
//
// How it works: one thread binds itself as the user-interface thread. A worker that must touch the
// window calls Synchronize(): the call is queued, the wake function (installed by the window layer,
// a queued call into the Qt event loop) is invoked, and the worker waits until the user-interface
// thread has run the call in Drain(); an exception thrown by the call is rethrown in the worker.
// Post() queues a call without waiting. While the user-interface thread waits for a worker to end
// it keeps draining the queue (DrainUntil / JoinDraining), so a worker blocked in Synchronize()
// never deadlocks against a join. When no thread is bound, or the caller is the bound thread,
// Synchronize() runs the call at once on the calling thread.
#include <atomic>
#include <exception>
#include <functional>
#include <thread>

namespace mainthread {

// Makes the calling thread the user-interface thread (replacing any earlier binding).
void BindToCurrentThread();
// Forgets the binding; queued calls still run at the next Drain().
void Unbind();
bool IsMainThread();

// How to wake the user-interface thread after a call was queued; it must lead to Drain() on that
// thread soon. May be invoked from any thread. An empty function means: nobody to wake (the
// user-interface thread polls or waits in DrainUntil).
void SetWakeFunction(std::function<void()> wake);

// Runs fn on the user-interface thread and waits for it; rethrows what fn threw.
void Synchronize(const std::function<void()>& fn);
// Queues fn for the user-interface thread and returns at once. Exceptions thrown by fn are passed
// to the unhandled-exception handler.
void Post(std::function<void()> fn);

// Runs every queued call (user-interface thread only). Returns the number run.
int Drain();

// Drains the queue until done() is true; done() is checked after each wake and at least every
// few milliseconds. Call Wake() after changing what done() reads to end the wait at once.
void DrainUntil(const std::function<bool()>& done);
void Wake();

// Waits for the thread to end while draining; finished must become true as the thread's last step
// (followed by Wake()). Joins the thread. Called on a thread other than the bound user-interface
// thread it only joins: queued calls are the user-interface thread's to run.
void JoinDraining(std::thread& thread, const std::atomic<bool>& finished);

// Where exceptions of posted calls go; the default writes the message to standard error.
void SetUnhandledHandler(std::function<void(std::exception_ptr)> handler);
// Hands an exception to the unhandled-exception handler at once, on the calling thread.
void ReportUnhandled(const std::exception_ptr& error);

}  // namespace mainthread
