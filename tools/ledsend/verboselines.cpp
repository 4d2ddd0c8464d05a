/*
 * Every public method takes the one mutex, prints a finished read burst before its own line, and
 * prints through PrintLocked. Read also counts the bytes since the last write and wakes AwaitReads
 * once the lock is released.
 */
#include "tools/ledsend/verboselines.h"

#include <optional>

#include "app/sendrecord.h"

namespace ledsend {

std::string ReadLine(const AnsiString& bytes) { return "read: " + HexBytes(bytes); }

void TVerboseLines::Line(const std::string& line) {
  const std::lock_guard lock(mutex_);
  EndReadsLocked();
  PrintLocked(line);
}

void TVerboseLines::WriteLine(const std::string& line) {
  const std::lock_guard lock(mutex_);
  EndReadsLocked();
  // The reset happens under the same lock as the line, so bytes read before this write never
  // satisfy the next AwaitReads.
  readSinceWrite_ = 0;
  PrintLocked(line);
}

void TVerboseLines::AwaitReads(std::size_t count, std::chrono::milliseconds most) {
  std::unique_lock lock(mutex_);
  // The predicate covers spurious wakeups; on timeout the wait returns anyway, and the caller is
  // not told which happened.
  read_.wait_for(lock, most, [&] { return readSinceWrite_ >= count; });
}

void TVerboseLines::PauseLine(const std::string& line) {
  const std::lock_guard lock(mutex_);
  // Unlike Line, this keeps a burst whose gap has not yet passed, so the pause line does not split
  // it.
  if (const std::optional<TReadBurst> ended = bursts_.EndIfIdle(TBurstClock::now())) {
    PrintLocked(ReadLine(ended->Bytes));
  }
  PrintLocked(line);
}

void TVerboseLines::Read(const AnsiString& bytes, TBurstClock::time_point at) {
  {
    const std::lock_guard lock(mutex_);
    if (const std::optional<TReadBurst> ended = bursts_.Add(bytes, at)) {
      PrintLocked(ReadLine(ended->Bytes));
    }
    readSinceWrite_ += bytes.size();
  }
  // The notify comes after the lock is released, so a woken AwaitReads does not block on it at
  // once.
  read_.notify_all();
}

void TVerboseLines::EndReads() {
  const std::lock_guard lock(mutex_);
  EndReadsLocked();
}

void TVerboseLines::EndReadsLocked() {
  if (const std::optional<TReadBurst> ended = bursts_.Flush()) PrintLocked(ReadLine(ended->Bytes));
}

void TVerboseLines::PrintLocked(const std::string& line) {
  (void)std::fprintf(out_, "%s\n", line.c_str());
  (void)std::fflush(out_);
}

}  // namespace ledsend
