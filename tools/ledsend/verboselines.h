#pragma once
// ledsend -v's lines on standard error, in the order things happened: the writes, pauses and
// answers the send engine's thread reports, and what the device sends, read on the port's event
// thread.
//
// How it works: every line goes out under one lock, whole and flushed, so lines from the two
// threads never mix. What is read is grouped into bursts (app/readbursts.h) by the line's gap and
// printed as one "read: 06" line a burst (the form of the "write:" lines). A burst is printed when
// the next read comes after the gap, before a write's line and an answer's lines (the wait for the
// answer has ended: what came belongs to it), before a pause's line once the line has been idle
// for the gap, and by EndReads at the end of the send. So a read line stands before the lines of
// what happened after it, and a burst still arriving is not cut by a pause's line.
//
// Output that fails (a closed standard error) is ignored: the lines are a side channel.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

#include "app/readbursts.h"
#include "support/ansistring.h"

namespace ledsend {

class TVerboseLines {
 public:
  // out: where the lines go (stderr); gap: the line's burst gap (BurstGap).
  TVerboseLines(std::FILE* out, std::chrono::microseconds gap) : out_(out), bursts_(gap) {}

  // A line of the engine's thread: a write's or an answer's; the read burst held is printed first.
  void Line(const std::string& line);
  // A write's line: as Line, and the count of AwaitReads starts again.
  void WriteLine(const std::string& line);
  // A pause's line: the burst held is printed first only when it has ended (idle for the gap).
  void PauseLine(const std::string& line);
  // Bytes read at time at (the port's event thread).
  void Read(const AnsiString& bytes, TBurstClock::time_point at);
  // Prints the burst held, if any.
  void EndReads();
  // Waits until count bytes have been read since the last write's line, at most `most`. The port
  // reader hands a piece to the sender before it hands it to the lines, so an answer can be
  // decided before its bytes are here; the answer's lines wait for them, to follow its read line.
  void AwaitReads(std::size_t count, std::chrono::milliseconds most);

 private:
  void PrintLocked(const std::string& line);
  void EndReadsLocked();

  std::FILE* out_;
  std::mutex mutex_;
  std::condition_variable read_;
  TReadBursts bursts_;
  std::size_t readSinceWrite_ = 0;
};

// "read: 06 41": the bytes of one read burst.
std::string ReadLine(const AnsiString& bytes);

}  // namespace ledsend
