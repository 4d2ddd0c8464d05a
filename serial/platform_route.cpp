// DefaultPlatform(): the machine's backend for device names, the network backend for network port
// names (serial/netportname.h). Each handle goes back to the backend that opened it; the stop
// signals of the event thread are the machine's own.
#include "serial/netplatform.h"
#include "serial/netportname.h"

namespace serial {
namespace {

// Holds no state of its own: every call picks its backend afresh, by the port name at Open and by
// the handle value afterwards.
class RoutingPlatform final : public Platform {
 public:
  // No handle exists yet, so Open routes by name alone; the chosen backend fills *handle and
  // returns its own error number.
  int Open(const AnsiString& name, Handle* handle) override {
    return (IsNetworkPortName(name) ? NetworkPlatform() : SystemPlatform()).Open(name, handle);
  }
  int Close(Handle handle) override { return For(handle).Close(handle); }
  int SetupQueues(Handle handle, std::int32_t inputSize, std::int32_t outputSize) override {
    return For(handle).SetupQueues(handle, inputSize, outputSize);
  }
  int SetLineSettings(Handle handle, const DCB& dcb) override {
    return For(handle).SetLineSettings(handle, dcb);
  }
  int SetTimeouts(Handle handle, const CommTimeouts& timeouts) override {
    return For(handle).SetTimeouts(handle, timeouts);
  }
  int GetModemStatus(Handle handle, std::uint32_t* status) override {
    return For(handle).GetModemStatus(handle, status);
  }
  int ClearLineErrors(Handle handle, LineStatus* status) override {
    return For(handle).ClearLineErrors(handle, status);
  }
  int Purge(Handle handle, std::uint32_t flags) override {
    return For(handle).Purge(handle, flags);
  }
  int SetEventMask(Handle handle, std::uint32_t mask) override {
    return For(handle).SetEventMask(handle, mask);
  }
  int GetEventMask(Handle handle, std::uint32_t* mask) override {
    return For(handle).GetEventMask(handle, mask);
  }
  // The stop signal, made by the system backend's CreateSignal, goes unchanged to whichever
  // backend owns the handle, network backends included.
  WaitOutcome WaitEvent(Handle handle, Signal stop, std::uint32_t* events) override {
    return For(handle).WaitEvent(handle, stop, events);
  }
  // Signals belong to no port, so all three signal calls go to the system backend.
  int CreateSignal(Signal* signal) override { return SystemPlatform().CreateSignal(signal); }
  int SetSignal(Signal signal) override { return SystemPlatform().SetSignal(signal); }
  int CloseSignal(Signal signal) override { return SystemPlatform().CloseSignal(signal); }
  int StartWrite(Handle handle, const char* bytes, std::size_t count, Transfer* transfer,
                 std::size_t* doneNow) override {
    return For(handle).StartWrite(handle, bytes, count, transfer, doneNow);
  }
  int StartRead(Handle handle, char* buffer, std::size_t count, Transfer* transfer,
                std::size_t* doneNow) override {
    return For(handle).StartRead(handle, buffer, count, transfer, doneNow);
  }
  int AwaitTransfer(Handle handle, Transfer* transfer, std::size_t* transferred) override {
    return For(handle).AwaitTransfer(handle, transfer, transferred);
  }
  // The bad-handle error number is always the system backend's, whichever backend would have
  // served the handle.
  int BadHandleError() const override { return SystemPlatform().BadHandleError(); }

 private:
  // A handle that IsNetworkHandle rejects goes to the system backend, and so does a handle that no
  // backend opened.
  static Platform& For(Handle handle) {
    return IsNetworkHandle(handle) ? NetworkPlatform() : SystemPlatform();
  }
};

}  // namespace

// Chosen at compile time: the Win32 backend on Windows, the posix backend everywhere else.
Platform& SystemPlatform() {
#ifdef _WIN32
  return Win32Platform();
#else
  return PosixPlatform();
#endif
}

// A function-local static, so one instance is built on the first call and shared by every caller,
// even when callers arrive together.
Platform& DefaultPlatform() {
  static RoutingPlatform platform;
  return platform;
}

}  // namespace serial
