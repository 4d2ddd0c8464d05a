#pragma once
// The recording fake of the serial platform seam (serial/platform.h), for tests only: it lives in
// the test library (tests/doubles/), which no program links.
//
// How it works: every device call is appended to Calls() with its arguments (the line record,
// timeouts, sizes, flags, bytes). FailNext()/FailAlways() make a named call return an error
// number. Open() succeeds for any name unless told to fail. Writes complete at once with all
// bytes (or the count set by SetWriteLimit()); the modem status, the line status and injected
// events are what the test sets. WaitEvent blocks until InjectEvents() or the stop signal.
// Thread-safe: the watch thread and the test thread use it together.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "serial/platform.h"

namespace serial {

struct FakeCall {
  explicit FakeCall(std::string name, Handle device = kNoHandle)
      : Name(std::move(name)), Device(device) {}
  std::string Name;  // "Open", "Close", "SetupQueues", "SetLineSettings", "SetTimeouts", ...
  Handle Device = kNoHandle;
  AnsiString Text;  // Open: the name; StartWrite: the bytes
  DCB Dcb;
  CommTimeouts Timeouts;
  std::int64_t A = 0;  // SetupQueues: input size; Purge/SetEventMask: flags/mask; reads: count
  std::int64_t B = 0;  // SetupQueues: output size
};

class FakePlatform final : public Platform {
 public:
  // ---- test controls ----
  std::vector<FakeCall> Calls();
  std::vector<std::string> CallNames();
  void ClearCalls();
  // The next call of that name fails with error (once), or every call does.
  void FailNext(const std::string& name, int error);
  void FailAlways(const std::string& name, int error);
  void ClearFailures();
  void SetModemStatus(std::uint32_t status);
  void SetLineStatus(const LineStatus& status);
  // At most this many bytes of each write are taken (the rest times out); -1: all.
  void SetWriteLimit(long limit);
  // Bytes that StartRead hands out.
  void SetReadData(const AnsiString& bytes);
  // Makes the pending WaitEvent return these events.
  void InjectEvents(std::uint32_t events);
  // Makes the pending WaitEvent fail (the device went away).
  void InjectWaitFailure();
  // Signals created and not closed; devices open.
  int LiveSignals();
  int OpenDevices();
  // Number of WaitEvent calls so far.
  int Waits();

  // ---- Platform ----
  int Open(const AnsiString& name, Handle* handle) override;
  int Close(Handle handle) override;
  int SetupQueues(Handle handle, std::int32_t inputSize, std::int32_t outputSize) override;
  int SetLineSettings(Handle handle, const DCB& dcb) override;
  int SetTimeouts(Handle handle, const CommTimeouts& timeouts) override;
  int GetModemStatus(Handle handle, std::uint32_t* status) override;
  int ClearLineErrors(Handle handle, LineStatus* status) override;
  int Purge(Handle handle, std::uint32_t flags) override;
  int SetEventMask(Handle handle, std::uint32_t mask) override;
  int GetEventMask(Handle handle, std::uint32_t* mask) override;
  WaitOutcome WaitEvent(Handle handle, Signal stop, std::uint32_t* events) override;
  int CreateSignal(Signal* signal) override;
  int SetSignal(Signal signal) override;
  int CloseSignal(Signal signal) override;
  int StartWrite(Handle handle, const char* bytes, std::size_t count, Transfer* transfer,
                 std::size_t* doneNow) override;
  int StartRead(Handle handle, char* buffer, std::size_t count, Transfer* transfer,
                std::size_t* doneNow) override;
  int AwaitTransfer(Handle handle, Transfer* transfer, std::size_t* transferred) override;
  int BadHandleError() const override { return 9; }

 private:
  // Records the call and returns its programmed failure (0: none). Caller holds mutex_.
  int Record(FakeCall call);
  bool Valid(Handle handle) const { return open_.count(handle) != 0; }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<FakeCall> calls_;
  std::map<std::string, int> failNext_;
  std::map<std::string, int> failAlways_;
  std::set<Handle> open_;
  std::map<Signal, bool> signals_;  // live signals and whether set
  Handle nextHandle_ = 100;
  Signal nextSignal_ = 1000;
  std::uint32_t modem_ = 0;
  LineStatus line_;
  long writeLimit_ = -1;
  AnsiString readData_;
  std::deque<std::uint32_t> injected_;
  bool waitFailure_ = false;
  std::uint32_t mask_ = 0;
  int waits_ = 0;
};

}  // namespace serial
