#pragma once
// What the device sends, in the monitor: every burst it sends is one "<< read:" line
// (app/sendrecord.h), also when no send runs.
//
// How it works: a port reader (app/portreader.h) on the window's port hands every piece read to
// this class on the port's event thread. The pieces are grouped into bursts (app/readbursts.h)
// with the gap of the open port's line settings: a piece after the gap ends the burst before it,
// and a burst that nothing follows is ended by a single-shot timer on the user-interface thread at
// its deadline. A burst is recorded with the time of its first piece. A burst longer than
// kMostHeldBytes is recorded at that size and the rest goes on as a new burst, so a device that
// never falls silent fills no memory. EndBurst ends the burst held at once: the send observer calls
// it before it records an answer, so the reads that made the answer come before it.
//
// The reader is made with the class, so the class must be made while the port is closed, and it
// must outlive every open of the port. Nothing here raises except std::bad_alloc.
#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "app/readbursts.h"

class QTimer;
class TComPort;
class TPortReader;
class TSendMonitor;
struct TReadPiece;

class TWindowReads : public QObject {
 public:
  static constexpr std::size_t kMostHeldBytes = 4096;

  // port: closed; port and monitor outlive this object.
  TWindowReads(TComPort& port, TSendMonitor& monitor, QObject* parent);
  ~TWindowReads() override;

  TPortReader* Reader() const { return reader_.get(); }
  // User-interface thread, after the port opened: the burst gap of its line settings (the burst
  // held is ended first).
  void SetLine(const TComPort& port);
  // Any thread: the burst held is recorded now.
  void EndBurst();

  // The burst gap of a port's line settings (speed, data bits, parity, stop bits).
  static std::chrono::microseconds LineGap(const TComPort& port);

 private:
  void Arrived(const TReadPiece& piece);  // the event thread
  void ArmTimer();                        // user-interface thread
  void TimerFired();                      // user-interface thread
  // With mutex_ held.
  void RecordBurst(const AnsiString& bytes);

  TSendMonitor& monitor_;
  std::unique_ptr<TPortReader> reader_;
  QTimer* timer_;
  QPointer<TWindowReads> self_;
  std::mutex mutex_;
  TReadBursts bursts_{kBurstGapFloor};
  std::int64_t heldTimeMs_ = 0;  // the record time of the held burst's first piece
  std::size_t heldBytes_ = 0;    // the bytes of the held burst
  bool timerAsked_ = false;      // a call to ArmTimer is on its way
};
