#pragma once
// What the device sends while its port is open: read on the port's event thread as it arrives,
// handed to a listener (the window's monitor, ledsend's verbose lines) and, while a send awaits an
// answer, collected for it.
//
// How it works: the reader makes the port deliver its events on the event thread itself (smNone)
// and read the bytes there (ReportCountOnly off, OnRxBuf): every piece the device sends is read
// once, as soon as the event thread sees it, never by a polling loop. Each piece gets the time it
// was read (the record clock of app/sendrecord.h and the precisesleep clock) and goes to the
// listener, in the order it came, on the event thread, before a waiting sender sees it. Between
// StartCollecting and StopCollecting the pieces are also kept for the sender, who takes them with
// Take (any thread); Interrupt ends a Take at once (a stop). What is kept and not yet taken is
// bounded (kCollectBound): a device that floods the line while the sender is busy cannot grow it
// further; the bytes beyond the bound are still shown to the listener, but not kept.
//
// The reader must be made while the port is closed (the delivery cannot change while it is open)
// and live as long as the port may deliver. Nothing here raises, except std::bad_alloc; a listener
// that raises ends the event thread's watch as any failing handler does.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "support/ansistring.h"

class TComPort;

struct TReadPiece {
  std::int64_t TimeMs = 0;  // when it was read, on the record clock (app/sendrecord.h)
  std::int64_t AtNs = 0;    // the same moment on the precisesleep clock
  AnsiString Bytes;
};

class TPortReader {
 public:
  static constexpr std::size_t kCollectBound = 4 * 1024 * 1024;

  // port: closed; it outlives the reader.
  explicit TPortReader(TComPort& port);
  ~TPortReader();
  TPortReader(const TPortReader&) = delete;
  TPortReader& operator=(const TPortReader&) = delete;

  // Called for every piece on the event thread; replaced or cleared (nullptr) from any thread,
  // never while the listener runs.
  void SetListener(std::function<void(const TReadPiece&)> listener);

  // Starts keeping what arrives from now on for Wait (what was kept before is dropped).
  void StartCollecting();
  void StopCollecting();
  // Takes the bytes collected and not yet taken, waiting until there are some, the deadline
  // (precisesleep::NowNs clock) passes or Interrupt is called; empty when none came.
  AnsiString Take(std::int64_t deadlineNs);
  // Ends the running Wait and every later one until StartCollecting.
  void Interrupt();

 private:
  void Arrived(const char* bytes, int count);

  TComPort& port_;
  std::mutex listenerMutex_;
  std::function<void(const TReadPiece&)> listener_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  bool collecting_ = false;
  bool interrupted_ = false;
  AnsiString collected_;
};
