/*
 * Turns the reader's pieces into monitor records. Arrived groups them under mutex_ on the event
 * thread, and ArmTimer with TimerFired closes an idle burst on the user-interface thread. Every
 * path that ends a burst goes through RecordBurst, which sets heldBytes_ back to zero so the next
 * piece stamps a new start time.
 */
#include "app/window/windowreads.h"

#include <QTimer>
#include <algorithm>

#include "app/portreader.h"
#include "app/sendrecord.h"
#include "app/window/sendmonitor.h"
#include "serial/CPort.h"
#include "support/mainthread.h"

TWindowReads::TWindowReads(TComPort& port, TSendMonitor& monitor, QObject* parent)
    : QObject(parent),
      monitor_(monitor),
      reader_(std::make_unique<TPortReader>(port)),
      timer_(new QTimer(this)),
      self_(this) {
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  connect(timer_, &QTimer::timeout, this, [this] { TimerFired(); });
  reader_->SetListener([this](const TReadPiece& piece) { Arrived(piece); });
}

// The listener is cleared first, so the reader stops calling Arrived on a half-destroyed object.
TWindowReads::~TWindowReads() { reader_->SetListener(nullptr); }

std::chrono::microseconds TWindowReads::LineGap(const TComPort& port) {
  const std::int64_t speed =
      port.BaudRate() == brCustom ? port.CustomBaudRate() : BaudRateSpeed(port.BaudRate());
  // The enum counts up from five data bits, so its value plus 5 is the bit count.
  const int dataBits = 5 + static_cast<int>(port.DataBits());
  const bool parity = port.Parity().Bits() != prNone;
  const double stopBits = port.StopBits() == sbOneStopBit     ? 1.0
                          : port.StopBits() == sbOne5StopBits ? 1.5
                                                              : 2.0;
  return BurstGap(speed, CharacterBits(dataBits, parity, stopBits));
}

void TWindowReads::SetLine(const TComPort& port) {
  const std::chrono::microseconds gap = LineGap(port);
  const std::lock_guard lock(mutex_);
  // The held burst is recorded under the old gap before the new grouping replaces it; otherwise
  // its bytes would be dropped.
  if (const auto held = bursts_.Flush()) RecordBurst(held->Bytes);
  bursts_ = TReadBursts(gap);
}

void TWindowReads::EndBurst() {
  const std::lock_guard lock(mutex_);
  if (const auto held = bursts_.Flush()) RecordBurst(held->Bytes);
}

void TWindowReads::RecordBurst(const AnsiString& bytes) {
  TSendRecord record;
  record.TimeMs = heldTimeMs_;
  record.Kind = TRecordKind::Read;
  record.Bytes = bytes;
  CutRecordBytes(record);
  monitor_.Record(std::move(record));
  heldBytes_ = 0;
}

void TWindowReads::Arrived(const TReadPiece& piece) {
  const std::lock_guard lock(mutex_);
  if (const auto ended = bursts_.Add(piece.Bytes, TBurstClock::now())) {
    RecordBurst(ended->Bytes);
  }
  // heldBytes_ is zero only after RecordBurst, so this piece opens a new burst.
  if (heldBytes_ == 0) heldTimeMs_ = piece.TimeMs;  // this piece begins the burst
  heldBytes_ += piece.Bytes.size();
  if (heldBytes_ >= kMostHeldBytes) {
    if (const auto held = bursts_.Flush()) RecordBurst(held->Bytes);
    return;
  }
  // A burst began: the user-interface thread ends it once the line is idle.
  if (heldBytes_ == piece.Bytes.size() && !timerAsked_) {
    timerAsked_ = true;
    QPointer<TWindowReads> self = self_;
    mainthread::Post([self] {
      if (self) self->ArmTimer();
    });
  }
}

void TWindowReads::ArmTimer() {
  std::optional<TBurstClock::time_point> deadline;
  {
    const std::lock_guard lock(mutex_);
    timerAsked_ = false;
    deadline = bursts_.Deadline();
  }
  if (!deadline) return;
  // Rounded up so the timer never fires before the deadline: 1.2 ms left gives 2 ms, and a
  // deadline already past gives 0.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(*deadline - TBurstClock::now()).count();
  timer_->start(static_cast<int>(std::max<std::int64_t>(left, 0)));
}

void TWindowReads::TimerFired() {
  {
    const std::lock_guard lock(mutex_);
    if (const auto ended = bursts_.EndIfIdle(TBurstClock::now())) RecordBurst(ended->Bytes);
  }
  ArmTimer();  // a burst still held (more came meanwhile) is looked at again at its deadline
}
