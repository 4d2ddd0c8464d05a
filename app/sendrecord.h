#pragma once
// The record of what a send put on the line: one line per write and per pause.
//
// How it works: a host of the command interpreter (app/commandsender.h) notes every write and
// pause it performs. ledsend --verbose prints them as "write: 1b 51 41" and "sleep: 30"; the
// window's monitor shows the same lines with the time of day in front and, after a write, its
// bytes as text ("12:00:01.250 write: 1b 51 41 0d  \".QA.\""), and why a command was refused
// ("12:00:01.300 error: {LEN8} at column 3: ..."). What the device sent comes between them, led by
// "<< ": each burst it sent ("<< read: 06  \".\""), the echo of a write ("<< echo: ...") and how
// the write was answered ("<< answer: Answer: ACK in 12 ms  [06]"; a refusal or a missing answer
// has
// "!! " before its text). A line shows at most kShownLineBytes bytes of a write or read, then how
// many bytes there were, so a flood of bytes makes no endless line. TSendRecorder carries the
// records from the thread that sends to the thread that shows them: the sender only appends under a
// lock (no formatting, no waiting for the reader), and the reader takes everything collected so far
// in one batch. It keeps at most its bound of records; when the reader falls behind, the oldest go
// and are counted.
//
// Nothing here fails except by running out of memory (std::bad_alloc from the append); the
// recorder then holds what it held before.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "support/ansistring.h"

// What a record is: something the sender did, or something the device sent.
enum class TRecordKind {
  Sent,    // a write, a pause or a refusal (Pause and Error tell them apart)
  Read,    // one burst the device sent (Bytes)
  Echo,    // the echo of a write (Bytes)
  Answer,  // how a write was answered: Text (in the operator's language), Bytes the answer
};

// The most bytes one monitor line shows of a write, a read or an echo.
inline constexpr std::size_t kShownLineBytes = 256;

// One write (its bytes) or one pause (its milliseconds), at a wall-clock time in milliseconds
// since 1970-01-01 UTC; or, with Error set, why a command was refused (a brace field's reason);
// or, by Kind, what the device sent.
struct TSendRecord {
  std::int64_t TimeMs = 0;
  bool Pause = false;
  AnsiString Bytes;
  int PauseMs = 0;
  AnsiString Error = {};  // a default, so the four-value records of writes and pauses stay whole
  TRecordKind Kind = TRecordKind::Sent;
  // The size of the bytes the record stands for when Bytes holds only their first
  // kShownLineBytes (CutRecordBytes); 0 when Bytes is whole.
  std::size_t FullSize = 0;
  AnsiString Text = {};  // an Answer's description (app/replymatch.h: DescribeReply)
  bool Refused = false;  // an Answer that was no ACK
};

// Keeps only the first kShownLineBytes of bytes in the record and notes their whole size, so a
// record of a large write holds no more than its line shows.
void CutRecordBytes(TSendRecord& record);

// The wall-clock time for a record, in milliseconds since 1970-01-01 UTC.
std::int64_t RecordClockMs();

// "1b 51 41": each byte as two lower-case hex digits, separated by blanks ("" for no bytes).
std::string HexBytes(const AnsiString& bytes);
// "write: 1b 51 41", a bare "write:" for an empty write.
std::string WriteLine(const AnsiString& bytes);
// "sleep: 500".
std::string SleepLine(int milliseconds);
// The bytes as text in the code page: control bytes (below 0x20 and 0x7f) become "."; everything
// else is kept, so double-byte characters stay whole (their bytes are never control bytes).
AnsiString ShownBytes(const AnsiString& bytes);
// "HH:MM:SS.mmm " + the write or sleep line; a write with bytes adds two blanks and its text in
// double quotes; a refusal is "error: " and its reason; a read or echo is "<< read: " or
// "<< echo: " with the hex bytes and text as a write's, an answer "<< answer: " with "!! " for a
// refusal, its text and, when bytes came, the bytes in hex in brackets. Bytes cut by
// CutRecordBytes are followed by " ... (N bytes)". timeOfDayMs is the record's local time of
// day in milliseconds (taken modulo a day). The result is in the code page (GBK).
AnsiString MonitorLine(const TSendRecord& record, std::int64_t timeOfDayMs);

class TSendRecorder {
 public:
  explicit TSendRecorder(std::size_t bound) : bound_(bound) {}

  // Any thread. Returns true when the recorder was empty before: the caller then tells the reader
  // that there is something to take (one notice per batch).
  bool Add(TSendRecord record);
  // Any thread: everything collected since the last Take, oldest first, and how many records were
  // dropped meanwhile because the bound was full.
  std::vector<TSendRecord> Take(std::size_t* dropped = nullptr);

 private:
  const std::size_t bound_;
  std::mutex mutex_;
  std::deque<TSendRecord> records_;
  std::size_t dropped_ = 0;
};
