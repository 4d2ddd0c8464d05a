// Writes and reads: one operation record per call, started on the device and awaited; the
// device's timeouts end a transfer, and the record is released on every path.
#include <cstring>

#include "serial/CPort.h"

std::unique_ptr<PendingOperation> NewOperation() { return std::make_unique<PendingOperation>(); }

void DisposeOperation(std::unique_ptr<PendingOperation>& op) { op.reset(); }

void PrepareOperation(TOperationDirection direction, const char* bytes, int count,
                      PendingOperation* op) {
  op->Direction = direction;
  op->SentCopy.reset();
  op->SentCopyLength = 0;
  // The bytes are copied so AwaitOperation can pass them to OnTxBuf listeners after the start; a
  // count of 0 leaves SentCopy empty.
  if (count > 0) {
    op->SentCopy = std::make_unique<char[]>(static_cast<std::size_t>(count));
    std::memcpy(op->SentCopy.get(), bytes, static_cast<std::size_t>(count));
  }
  op->SentCopyLength = count > 0 ? count : 0;
}

int TCustomComPort::StartWrite(const char* bytes, int count, PendingOperation* op) {
  if (op == nullptr) throw EComPort(4);
  // A negative count is clamped to 0, so the copy and the platform both see no bytes.
  const int n = count > 0 ? count : 0;
  PrepareOperation(OpWrite, bytes, n, op);
  std::size_t written = 0;
  const int error = Platform_->StartWrite(DeviceHandle_, bytes, static_cast<std::size_t>(n),
                                          &op->Overlapped, &written);
  if (error != 0) throw EComPort(2, error);
  // OnTxStatus(true) is sent only once the platform accepted the start; HandleTxEmpty later sends
  // false.
  ForEachListener([this](TComLink& l) {
    if (l.OnTxStatus) l.OnTxStatus(this, true);
  });
  return static_cast<int>(written);
}

int TCustomComPort::StartWriteText(const AnsiString& text, PendingOperation* op) {
  if (text.empty()) return 0;
  return StartWrite(text.data(), static_cast<int>(text.size()), op);
}

int TCustomComPort::StartRead(char* buffer, int count, PendingOperation* op) {
  if (op == nullptr) throw EComPort(4);
  op->Direction = OpRead;
  std::size_t read = 0;
  const int error =
      Platform_->StartRead(DeviceHandle_, buffer, static_cast<std::size_t>(count > 0 ? count : 0),
                           &op->Overlapped, &read);
  if (error != 0) throw EComPort(3, error);
  return static_cast<int>(read);
}

int TCustomComPort::AwaitOperation(PendingOperation* op) {
  if (op == nullptr) throw EComPort(4);
  std::size_t transferred = 0;
  const int error = Platform_->AwaitTransfer(DeviceHandle_, &op->Overlapped, &transferred);
  // The error code follows the record's direction, so a failed wait raises the same code as a
  // failed start of that kind.
  if (error != 0) throw EComPort(op->Direction == OpWrite ? 2 : 3, error);
  // A read that left the input queue empty reports the receive side idle; a write with copied
  // bytes hands them to OnTxBuf.
  if (op->Direction == OpRead && PendingInputCount() == 0) {
    ForEachListener([this](TComLink& l) {
      if (l.OnRxStatus) l.OnRxStatus(this, false);
    });
  } else if (op->SentCopy) {
    ForEachListener([&](TComLink& l) {
      if (l.OnTxBuf) l.OnTxBuf(this, op->SentCopy.get(), op->SentCopyLength);
    });
  }
  return static_cast<int>(transferred);
}

int TCustomComPort::WriteText(const AnsiString& text) {
  // One record serves the start and the wait; it is disposed on the returning and on the throwing
  // path.
  auto op = NewOperation();
  try {
    StartWriteText(text, op.get());
    const int result = AwaitOperation(op.get());
    DisposeOperation(op);
    return result;
  } catch (...) {
    DisposeOperation(op);
    throw;
  }
}

int TCustomComPort::ReadBytes(char* buffer, int count) {
  auto op = NewOperation();
  try {
    StartRead(buffer, count, op.get());
    const int result = AwaitOperation(op.get());
    DisposeOperation(op);
    return result;
  } catch (...) {
    DisposeOperation(op);
    throw;
  }
}

void TCustomComPort::AbortPending() {
  // Aborts outstanding writes and reads; a failing purge raises with its error number.
  const int error = Platform_->Purge(DeviceHandle_, serial::PURGE_TXABORT | serial::PURGE_RXABORT);
  if (error != 0) throw EComPort(5, error);
}
