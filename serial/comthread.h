#pragma once
// TComThread: the event watch thread of an open port.
//
// How it works: created by OpenPort, it sets the device's event mask from the component's Events
// and starts a thread that waits on the device (through the platform seam) and on its stop
// signal. Each completed wait becomes LastEvents and is dispatched by the component's SyncMethod:
// smThreadSync runs DeliverEvents on the user-interface thread through the main-thread queue and
// waits; smWindowSync posts one call per event to the user-interface thread without waiting;
// smNone delivers on the watch thread. Destruction sets the stop signal and waits for the thread
// to end; on the user-interface thread the wait keeps running queued deliveries, so a delivery
// in flight cannot block it. When the body ends it clears the event mask and purges both queues.
// An exception of a delivery ends the body and is kept in FatalException, not shown.
#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>

#include "serial/CPort.h"

class TComThread {
 public:
  // Creates the stop signal and sets the device's event mask; raises EComPort when either
  // fails (nothing is left behind). Then starts the thread.
  explicit TComThread(TCustomComPort* owner);
  // RequestStop, then waits for the thread to end.
  ~TComThread();
  TComThread(const TComThread&) = delete;
  TComThread& operator=(const TComThread&) = delete;

  void RequestStop();
  bool Finished() const { return Finished_.load(); }
  // The exception that ended the body, if any.
  std::exception_ptr FatalException() const;

 private:
  void Execute();
  void DispatchEvents();
  void DeliverEvents();
  void SendEventsToWindow();

  TCustomComPort* OwnerPort;
  serial::Signal StopSignal = serial::kNoSignal;
  TComEvents LastEvents;
  std::exception_ptr Fatal_;
  std::atomic<bool> Finished_{false};
  std::thread Thread_;
};
