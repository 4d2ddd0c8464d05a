#pragma once
// The send engine: the one place where a command string or the demonstration goes to the port,
// for the window's send worker and for ledsend alike.
//
// How it works: the engine is the command interpreter's host (app/commandsender.h). A row token
// reads its text from the host's row source at the moment the interpreter reaches it. A write goes
// to the port (to nowhere in a dry run) and can be aborted by a stop while it waits for the
// device. The pauses (the 30 ms after each write and SLEEP(n)) are timed on one chain of deadlines
// that starts when a write has left (precisesleep::TPacer): the 30 ms and a SLEEP after it end at
// 30 + n ms after the write, whatever the time spent between them, so pauses never drift. What a
// host shows of a send it hears from its observer: each write as it starts and once it is done,
// each pause as it starts and as it ends, each demonstration step, the interpreter's message boxes
// and the reason of a command error. The observer and the row source are called on the thread that
// runs the engine.
//
// Stopping, from any thread: Stop() ends the running pause and aborts a write that waits for the
// device, at once; the run then ends at its next write or pause, and nothing more is written.
// Hurry() (ledsend's first interrupt) ends the running pause and aborts a waiting write the same
// way, but lets the command finish with only the 30 ms after each write (the gap by which a
// display tells one write from the next); a demonstration ends after the running step. A run that
// a stop or a hurry-aborted write ended returns TRunEnd::Stopped: an aborted write is no error.
//
// Answers: with a reply rule and a port reader in the setup, every write that carries bytes is
// followed by a wait for its answer (app/replymatch.h). What the device sends from the write's
// start on is collected (app/portreader.h) and judged as it arrives, during the 30 ms after the
// write and, when that was not enough, after it, until the answer is decided or the rule's
// Timeout, counted from the end of the write, has passed. The observer hears the outcome as soon
// as it is decided (the pause after the write still runs to its end). An ACK
// lets the command go on; a NAK, an unexpected answer or no answer ends it there (the rest of the
// command is not sent; TRunEnd::Nak or NoAnswer), and a demonstration goes on with its next step.
// A SLEEP after the write stays on the chain of deadlines, so a wait that ended early is not added
// to it. A dry run awaits nothing.
//
// What fails: Run and RunDemonstration pass on what the interpreter raises (a bad byte number's
// EAbort after its box, a pause argument that is no integer, a row too wide to send) and what the
// port's write raises (EComPort), and what the observer raises; the writes before it stay done.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "app/commandsender.h"
#include "app/replymatch.h"
#include "support/precisesleep.h"

class TComPort;
class TPortReader;

// Where row tokens take their texts from.
class TRowSource {
 public:
  virtual ~TRowSource() = default;
  // The text of row 1..4 (GBK bytes) at the moment the row token is reached.
  virtual AnsiString Row(int row) = 0;
  // A row longer than the model's width was cut to it: the source keeps the shortened text.
  virtual void Shorten(int row, const AnsiString& text) = 0;
};

// What a host hears of a send. Every function has a default that does nothing, except Message,
// whose default is uihooks::ShowMessageBox.
class TSendObserver {
 public:
  virtual ~TSendObserver() = default;
  // A write is about to start (also an empty one). May raise to refuse it (a host that knows the
  // device is gone); the command then ends with that error.
  virtual void Writing(const AnsiString& bytes);
  // The write that began at beganMs (app/sendrecord.h's clock) is done, or has failed.
  virtual void Wrote(std::int64_t beganMs, const AnsiString& bytes);
  // A pause starts; it ends at deadlineNs on the precisesleep clock (no wait in a dry run).
  virtual void Pausing(int milliseconds, std::int64_t deadlineNs);
  // The pause has ended (at its deadline, or early by a stop).
  virtual void Paused();
  // The demonstration starts its step index (0-based) of the model's [AutoDemo] key.
  virtual void Step(int index, const AnsiString& key);
  // A message box of the interpreter ("Command is null!", "Command is error!", a bad byte number).
  virtual void Message(const AnsiString& title, const AnsiString& text);
  // Why the next "Command is error!" comes: a brace field that cannot be read or filled in.
  virtual void CommandError(const AnsiString& reason);
  // The answer to the command's write writeNumber (from 1, counting every write of the command)
  // is decided, elapsedMs after the end of the write; text tells it (DescribeReply).
  virtual void Answered(const TReplyOutcome& outcome, int writeNumber, std::int64_t elapsedMs,
                        const AnsiString& text);
};

// What a send is made with, fixed as it starts.
struct TSendSetup {
  TComPort* Port = nullptr;        // nullptr: a dry run, where nothing is written and nothing waits
  int RowWidth = 8;                // the model's row width in bytes
  TDisplayAddress Address;         // for {ADDR}
  std::optional<TLocalTime> Time;  // for {TIME}; empty: the clock
  // Both set: each write with bytes awaits its answer by the rule. The reader belongs to Port.
  std::optional<TReplyRule> Reply;
  TPortReader* Reader = nullptr;
};

enum class TRunEnd {
  Done,      // the command, or every pass of the demonstration, ran to its end
  Message,   // a message box of the interpreter ended it (an empty or broken command or step)
  Stopped,   // a stop, or a write that a stop or hurry aborted
  NoSteps,   // the demonstration has no steps (its message box was shown)
  Nak,       // an answer was a NAK or unexpected: the rest of the command was not sent
  NoAnswer,  // an answer did not come in time: the rest of the command was not sent
};

class TSendEngine {
 public:
  TSendEngine(const TSendSetup& setup, TRowSource& rows, TSendObserver& observer);
  ~TSendEngine();
  TSendEngine(const TSendEngine&) = delete;
  TSendEngine& operator=(const TSendEngine&) = delete;

  // Interprets one command string and sends it.
  TRunEnd Run(const AnsiString& command);
  // Writes bytes and pauses 30 ms, as the interpreter does for each of its writes.
  TRunEnd Write(const AnsiString& bytes);
  // The model's demonstration: its [AutoDemo] steps in order, pass after pass (passes 0: until
  // stopped), each step's command read from the model as the step starts. It ends after the
  // passes, at a stop (between steps or within one), after a step that showed a message box, or
  // with what a step raised. Without steps it shows "演示内容没有定义！" and returns NoSteps.
  TRunEnd RunDemonstration(const AnsiString& model, long passes);

  // Any thread, also before the run starts or after it ended.
  void Stop();
  void Hurry();
  bool Stopped() const { return stopped_.load(); }

 private:
  class TTarget;

  struct TStopped {};  // raised inside the run to end it at a stop
  struct TRefused {    // raised inside the run when an answer was not an ACK
    TRunEnd End;
  };

  void WriteToPort(const AnsiString& bytes);
  void PauseFor(int milliseconds);
  // Feeds what was collected to the matcher until the answer is decided or deadlineNs passes.
  void AwaitAnswer(std::int64_t deadlineNs);
  // Tells the observer the decided outcome.
  void TellAnswer(const TReplyOutcome& outcome);
  // The wait is over: decides an outcome still pending, and ends the command unless it is an ACK.
  void EndAnswer();
  void EndIfStopped() const;
  // Runs one piece of sending, turning the stop into TRunEnd::Stopped.
  template <typename Send>
  TRunEnd Guarded(Send send);

  TSendSetup setup_;
  TRowSource& rows_;
  TSendObserver& observer_;
  std::atomic<bool> stopped_{false};
  std::atomic<bool> hurried_{false};
  std::atomic<unsigned> aborts_{0};   // counts stops and hurries, to tell a write they came
  std::atomic<bool> writing_{false};  // a port write has started and not yet returned
  std::mutex abortMutex_;             // one abort at a time against the port
  precisesleep::TWakeSignal wake_;    // ends the running pause at a stop or a hurry
  precisesleep::TPacer pacer_;
  bool afterWrite_ = false;  // the next pause is the 30 ms after a write
  int writes_ = 0;           // the writes of the running command
  // The answer awaited for the last write, while one is.
  std::optional<TReplyMatcher> matcher_;
  std::int64_t writeEndNs_ = 0;
  int answerWrite_ = 0;
  bool messageShown_ = false;  // the interpreter showed a box during the running command
};
