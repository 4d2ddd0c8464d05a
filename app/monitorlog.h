#pragma once
// The monitor's lines as compact records: what the window's monitor lists, kept in a few bytes a
// line and formatted only when a line is shown, copied or saved.
//
// How it works: every line is one record packed into byte chunks of kChunkBytes: a small header
// (its kind, flags, the local time of day, a count) followed by its shown bytes (at most
// kShownLineBytes, app/sendrecord.h: CutRecordBytes) and its text (an answer's description or a
// refusal's reason). An index of (chunk, offset) pairs finds a line in constant time. The log keeps
// at most its bound of lines: past it the oldest go, and a chunk is freed once no line lives in
// it any more, so the memory follows the lines kept (about 30 to 60 bytes a line of a sign's
// frames) and never grows past the bound's worth. Line(i) formats the line on request as
// MonitorLine does; a note of lines left out (the window fell behind) is a line of its own.
// One thread uses a log (the window's user-interface thread); nothing here locks.
//
// Nothing fails except by running out of memory (std::bad_alloc): Add then leaves the log as it
// was. An index out of range is the caller's fault (Line and Look expect i < Size()).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "app/sendrecord.h"
#include "support/ansistring.h"

// How a line looks in the list: the colour and weight the window gives it.
enum class TMonitorLook {
  Plain,    // a write, a pause, a note of lines left out
  Read,     // what the device sent
  Echo,     // the echo of a write
  Answer,   // a write answered as expected
  Refused,  // a refused or missing answer
  Error,    // a command refused before sending
};

class TMonitorLog {
 public:
  static constexpr std::size_t kChunkBytes = 16 * 1024;

  explicit TMonitorLog(std::size_t maxLines) : maxLines_(maxLines) {}

  // Appends a record shown at its local time of day timeOfDayMs (milliseconds; taken modulo a
  // day when formatted). Bytes beyond kShownLineBytes are not kept (the line says how many there
  // were, as for a record cut by CutRecordBytes). Past the bound the oldest line goes.
  void Add(const TSendRecord& record, std::int64_t timeOfDayMs);
  // Appends "(N lines left out: the window fell behind)" in the operator's language.
  void AddLeftOut(std::size_t count);
  // Forgets the oldest count lines (all of them when count >= Size()).
  void DropOldest(std::size_t count);
  void Clear();

  std::size_t Size() const { return lines_.size(); }
  std::size_t MaxLines() const { return maxLines_; }
  // Line i (0 is the oldest) as MonitorLine gives it (GBK).
  AnsiString Line(std::size_t i) const;
  TMonitorLook Look(std::size_t i) const;
  // The length in bytes of the longest line added since the log was made or cleared (a GBK
  // double-byte character counts two, as it takes two columns of a fixed-pitch font).
  std::size_t LongestLine() const { return longest_; }
  // The bytes the chunks and the index hold (for the benchmark and tests of the bound).
  std::size_t HeldBytes() const;

 private:
  struct TLineRef {
    std::uint32_t Chunk;  // the number of the chunk (chunks_[Chunk - firstChunk_])
    std::uint32_t Offset;
  };
  struct TChunk {
    std::unique_ptr<char[]> Bytes;
    std::size_t Capacity = 0;
    std::size_t Used = 0;
  };
  struct THeader;

  void Append(const THeader& header, const char* bytes, std::size_t byteCount, const char* text,
              std::size_t textCount, std::size_t lineLength);
  const char* At(std::size_t i) const;
  THeader HeaderAt(std::size_t i) const;
  TSendRecord Decode(std::size_t i, const THeader& header) const;

  const std::size_t maxLines_;
  std::deque<TChunk> chunks_;
  std::uint32_t firstChunk_ = 0;
  std::deque<TLineRef> lines_;
  std::size_t longest_ = 0;
};
