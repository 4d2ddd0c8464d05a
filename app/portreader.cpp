/*
 * Reads what the device sends on the port's event thread, stamps each piece with both clocks, and
 * hands it to the listener and, while collecting, to a bounded buffer that a sender drains with
 * Take. listenerMutex_ guards only the listener, so a Take waiting under mutex_ never blocks
 * delivery to it; arrived_ wakes Take after every piece and on Interrupt.
 */
#include "app/portreader.h"

#include <algorithm>
#include <chrono>

#include "app/sendrecord.h"
#include "serial/CPort.h"
#include "support/precisesleep.h"

TPortReader::TPortReader(TComPort& port) : port_(port) {
  port_.SetSyncMethod(smNone);
  port_.SetReportCountOnly(false);
  port_.OnRxBuf = [this](TCustomComPort*, const char* bytes, int count) { Arrived(bytes, count); };
}

TPortReader::~TPortReader() { port_.OnRxBuf = nullptr; }

void TPortReader::SetListener(std::function<void(const TReadPiece&)> listener) {
  const std::lock_guard lock(listenerMutex_);
  listener_ = std::move(listener);
}

void TPortReader::StartCollecting() {
  const std::lock_guard lock(mutex_);
  collecting_ = true;
  interrupted_ = false;
  collected_.clear();
}

void TPortReader::StopCollecting() {
  const std::lock_guard lock(mutex_);
  collecting_ = false;
  collected_.clear();
  // Releases the buffer's memory, which can reach kCollectBound after a flood.
  collected_.shrink_to_fit();
}

void TPortReader::Interrupt() {
  {
    const std::lock_guard lock(mutex_);
    interrupted_ = true;
  }
  arrived_.notify_all();
}

AnsiString TPortReader::Take(std::int64_t deadlineNs) {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Bytes already kept are returned even after Interrupt or StopCollecting; only an empty buffer
    // lets those end the wait.
    if (!collected_.empty()) {
      AnsiString taken;
      taken.swap(collected_);
      return taken;
    }
    if (interrupted_ || !collecting_) return AnsiString();
    const std::int64_t left = deadlineNs - precisesleep::NowNs();
    if (left <= 0) return AnsiString();
    arrived_.wait_for(lock, std::chrono::nanoseconds(left));
  }
}

void TPortReader::Arrived(const char* bytes, int count) {
  if (count <= 0) return;
  TReadPiece piece{RecordClockMs(), precisesleep::NowNs(), AnsiString(bytes, count)};
  // The listener hears the piece before a waiting sender can judge it, so what a listener shows
  // of the reads comes before what it shows of the answer they made.
  {
    const std::lock_guard lock(listenerMutex_);
    if (listener_) listener_(piece);
  }
  {
    const std::lock_guard lock(mutex_);
    if (collecting_) {
      // With 10 bytes of room left and a 100-byte piece, room is 10, so only the first 10 bytes
      // are kept.
      const std::size_t room = kCollectBound - std::min(kCollectBound, collected_.size());
      collected_.append(piece.Bytes, 0, std::min(room, piece.Bytes.size()));
    }
  }
  arrived_.notify_all();
}
