/*
 * Records each serial device call under one mutex and answers it from state the test sets. Most
 * device methods pass through Record, which appends the call and hands back any programmed error;
 * a method checks that error first, then the handle against open_, then acts. WaitEvent is the one
 * blocking call: it sleeps on changed_ until its stop signal is set, events are queued or a
 * failure is injected, and InjectEvents, InjectWaitFailure and SetSignal wake it. Transfers finish
 * when started, and AwaitTransfer only reports the count.
 */
#include "tests/doubles/fakeplatform.h"

#include <algorithm>
#include <cstring>

namespace serial {

// Returns a copy under the lock, so the test can inspect calls while another thread keeps making
// them.
std::vector<FakeCall> FakePlatform::Calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> FakePlatform::CallNames() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& c : calls_) names.push_back(c.Name);
  return names;
}

void FakePlatform::ClearCalls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

void FakePlatform::FailNext(const std::string& name, int error) {
  std::lock_guard lock(mutex_);
  failNext_[name] = error;
}

void FakePlatform::FailAlways(const std::string& name, int error) {
  std::lock_guard lock(mutex_);
  failAlways_[name] = error;
}

void FakePlatform::ClearFailures() {
  std::lock_guard lock(mutex_);
  failNext_.clear();
  failAlways_.clear();
}

void FakePlatform::SetModemStatus(std::uint32_t status) {
  std::lock_guard lock(mutex_);
  modem_ = status;
}

void FakePlatform::SetLineStatus(const LineStatus& status) {
  std::lock_guard lock(mutex_);
  line_ = status;
}

void FakePlatform::SetWriteLimit(long limit) {
  std::lock_guard lock(mutex_);
  writeLimit_ = limit;
}

void FakePlatform::SetReadData(const AnsiString& bytes) {
  std::lock_guard lock(mutex_);
  readData_ = bytes;
}

// Notifies after unlocking so the woken WaitEvent can take the mutex at once; events queue, so two
// injections make two WaitEvent returns in order.
void FakePlatform::InjectEvents(std::uint32_t events) {
  {
    std::lock_guard lock(mutex_);
    injected_.push_back(events);
  }
  changed_.notify_all();
}

void FakePlatform::InjectWaitFailure() {
  {
    std::lock_guard lock(mutex_);
    waitFailure_ = true;
  }
  changed_.notify_all();
}

int FakePlatform::LiveSignals() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(signals_.size());
}

int FakePlatform::OpenDevices() {
  std::lock_guard lock(mutex_);
  return static_cast<int>(open_.size());
}

int FakePlatform::Waits() {
  std::lock_guard lock(mutex_);
  return waits_;
}

// The call is recorded even when it fails, so Calls() shows failed attempts too. A once failure is
// erased on use and comes before an always failure: with FailNext("Open", 2) and
// FailAlways("Open", 5), the first Open returns 2 and later ones 5.
int FakePlatform::Record(FakeCall call) {
  const std::string name = call.Name;
  calls_.push_back(std::move(call));
  if (auto it = failNext_.find(name); it != failNext_.end()) {
    const int error = it->second;
    failNext_.erase(it);
    return error;
  }
  if (auto it = failAlways_.find(name); it != failAlways_.end()) return it->second;
  return 0;
}

// handle is set to kNoHandle first so a failed Open leaves no stale value; handles count up from
// 100 and are never reused.
int FakePlatform::Open(const AnsiString& name, Handle* handle) {
  std::lock_guard lock(mutex_);
  FakeCall c{"Open"};
  c.Text = name;
  *handle = kNoHandle;
  if (int e = Record(c)) return e;
  *handle = nextHandle_++;
  open_.insert(*handle);
  return 0;
}

int FakePlatform::Close(Handle handle) {
  std::lock_guard lock(mutex_);
  FakeCall c{"Close", handle};
  if (int e = Record(c)) return e;
  // Closing a handle that is not open, including a second Close, returns BadHandleError (9).
  return open_.erase(handle) != 0 ? 0 : BadHandleError();
}

int FakePlatform::SetupQueues(Handle handle, std::int32_t inputSize, std::int32_t outputSize) {
  std::lock_guard lock(mutex_);
  FakeCall c{"SetupQueues", handle};
  c.A = inputSize;
  c.B = outputSize;
  if (int e = Record(c)) return e;
  return Valid(handle) ? 0 : BadHandleError();
}

int FakePlatform::SetLineSettings(Handle handle, const DCB& dcb) {
  std::lock_guard lock(mutex_);
  FakeCall c{"SetLineSettings", handle};
  c.Dcb = dcb;
  if (int e = Record(c)) return e;
  return Valid(handle) ? 0 : BadHandleError();
}

int FakePlatform::SetTimeouts(Handle handle, const CommTimeouts& timeouts) {
  std::lock_guard lock(mutex_);
  FakeCall c{"SetTimeouts", handle};
  c.Timeouts = timeouts;
  if (int e = Record(c)) return e;
  return Valid(handle) ? 0 : BadHandleError();
}

int FakePlatform::GetModemStatus(Handle handle, std::uint32_t* status) {
  std::lock_guard lock(mutex_);
  *status = 0;
  if (int e = Record(FakeCall{"GetModemStatus", handle})) return e;
  if (!Valid(handle)) return BadHandleError();
  *status = modem_;
  return 0;
}

// The status is handed out and then its Errors cleared, so a second call reports no errors while
// InQueue and the rest stay.
int FakePlatform::ClearLineErrors(Handle handle, LineStatus* status) {
  std::lock_guard lock(mutex_);
  *status = LineStatus{};
  if (int e = Record(FakeCall{"ClearLineErrors", handle})) return e;
  if (!Valid(handle)) return BadHandleError();
  *status = line_;
  line_.Errors = 0;
  return 0;
}

int FakePlatform::Purge(Handle handle, std::uint32_t flags) {
  std::lock_guard lock(mutex_);
  FakeCall c{"Purge", handle};
  c.A = flags;
  if (int e = Record(c)) return e;
  return Valid(handle) ? 0 : BadHandleError();
}

int FakePlatform::SetEventMask(Handle handle, std::uint32_t mask) {
  std::lock_guard lock(mutex_);
  FakeCall c{"SetEventMask", handle};
  c.A = mask;
  if (int e = Record(c)) return e;
  if (!Valid(handle)) return BadHandleError();
  mask_ = mask;
  return 0;
}

// Not recorded and cannot be made to fail; an unknown handle gives mask 0.
int FakePlatform::GetEventMask(Handle handle, std::uint32_t* mask) {
  std::lock_guard lock(mutex_);
  *mask = Valid(handle) ? mask_ : 0;
  return Valid(handle) ? 0 : BadHandleError();
}

// Stop comes before failure, and failure before events, so events injected with the stop set stay
// queued. An injected failure is used once. Events are masked by the last SetEventMask: 0x5 with
// mask 0x4 returns 0x4, and with mask 0 an Events outcome carries 0. A closed or unknown stop
// signal counts as unset.
WaitOutcome FakePlatform::WaitEvent(Handle handle, Signal stop, std::uint32_t* events) {
  std::unique_lock lock(mutex_);
  *events = 0;
  ++waits_;
  changed_.notify_all();
  changed_.wait(lock, [&] {
    auto it = signals_.find(stop);
    return (it != signals_.end() && it->second) || !injected_.empty() || waitFailure_;
  });
  auto it = signals_.find(stop);
  if (it != signals_.end() && it->second) return WaitOutcome::Stopped;
  if (waitFailure_) {
    waitFailure_ = false;
    return WaitOutcome::Failed;
  }
  *events = injected_.front() & mask_;
  injected_.pop_front();
  return WaitOutcome::Events;
}

int FakePlatform::CreateSignal(Signal* signal) {
  std::lock_guard lock(mutex_);
  *signal = kNoSignal;
  if (int e = Record(FakeCall{"CreateSignal"})) return e;
  *signal = nextSignal_++;
  signals_[*signal] = false;
  return 0;
}

// Not recorded; an unknown signal returns BadHandleError without waking anyone.
int FakePlatform::SetSignal(Signal signal) {
  {
    std::lock_guard lock(mutex_);
    auto it = signals_.find(signal);
    if (it == signals_.end()) return BadHandleError();
    it->second = true;
  }
  changed_.notify_all();
  return 0;
}

int FakePlatform::CloseSignal(Signal signal) {
  std::lock_guard lock(mutex_);
  return signals_.erase(signal) != 0 ? 0 : BadHandleError();
}

// The bytes are copied into the record, but transfer->Source points at the caller's buffer. With a
// limit of -1 Done is count; with count 10 and limit 4 Done is 4. doneNow stays 0, so the caller
// must go through AwaitTransfer.
int FakePlatform::StartWrite(Handle handle, const char* bytes, std::size_t count,
                             Transfer* transfer, std::size_t* doneNow) {
  std::lock_guard lock(mutex_);
  FakeCall c{"StartWrite", handle};
  c.Text.assign(bytes, count);
  *doneNow = 0;
  if (int e = Record(c)) return e;
  if (!Valid(handle)) return BadHandleError();
  *transfer = Transfer{};
  transfer->Write = true;
  transfer->Source = bytes;
  transfer->Count = count;
  transfer->Done = writeLimit_ < 0 ? count : std::min<std::size_t>(count, writeLimit_);
  transfer->Pending = true;
  return 0;
}

// Hands out and removes up to count bytes of the read data: with "abcdef" and count 4, "abcd" is
// copied and "ef" waits for the next read; InQueue drops by 4 only if it holds at least 4.
int FakePlatform::StartRead(Handle handle, char* buffer, std::size_t count, Transfer* transfer,
                            std::size_t* doneNow) {
  std::lock_guard lock(mutex_);
  FakeCall c{"StartRead", handle};
  c.A = static_cast<std::int64_t>(count);
  *doneNow = 0;
  if (int e = Record(c)) return e;
  if (!Valid(handle)) return BadHandleError();
  *transfer = Transfer{};
  transfer->Write = false;
  const std::size_t n = std::min(count, readData_.size());
  std::memcpy(buffer, readData_.data(), n);
  readData_.erase(0, n);
  if (line_.InQueue >= n) line_.InQueue -= static_cast<std::uint32_t>(n);
  transfer->Done = n;
  transfer->Pending = true;
  return 0;
}

// Only the first await of a transfer is recorded and can fail; a later one returns 0 with the same
// count.
int FakePlatform::AwaitTransfer(Handle handle, Transfer* transfer, std::size_t* transferred) {
  std::lock_guard lock(mutex_);
  *transferred = transfer->Done;
  if (!transfer->Pending) return 0;
  transfer->Pending = false;
  FakeCall c{"AwaitTransfer", handle};
  c.A = static_cast<std::int64_t>(transfer->Done);
  if (int e = Record(c)) return e;
  return 0;
}

}  // namespace serial
