#include "app/sendengine.h"

#include "app/apptext.h"
#include "app/displaymodel.h"
#include "app/portreader.h"
#include "app/sendrecord.h"
#include "app/uihooks.h"
#include "serial/CPort.h"
#include "serial/EComPort.h"
#include "serial/systemerrors.h"
#include "support/stringlist.h"

void TSendObserver::Writing(const AnsiString&) {}
void TSendObserver::Wrote(std::int64_t, const AnsiString&) {}
void TSendObserver::Pausing(int, std::int64_t) {}
void TSendObserver::Paused() {}
void TSendObserver::Step(int, const AnsiString&) {}
void TSendObserver::Message(const AnsiString& title, const AnsiString& text) {
  uihooks::ShowMessageBox(title, text);
}
void TSendObserver::CommandError(const AnsiString&) {}
void TSendObserver::Answered(const TReplyOutcome&, int, std::int64_t, const AnsiString&) {}

// The interpreter's view of the engine.
class TSendEngine::TTarget : public TSendTarget {
 public:
  explicit TTarget(TSendEngine& engine) : engine_(engine) {}

  AnsiString RowText(int row) override { return engine_.rows_.Row(row); }
  void SetRowText(int row, const AnsiString& text) override { engine_.rows_.Shorten(row, text); }
  int RowWidth() override { return engine_.setup_.RowWidth; }
  void WriteBytes(const AnsiString& bytes) override { engine_.WriteToPort(bytes); }
  void Pause(int milliseconds) override { engine_.PauseFor(milliseconds); }
  void ShowMessage(const AnsiString& title, const AnsiString& text) override {
    engine_.messageShown_ = true;
    engine_.observer_.Message(title, text);
  }
  TDisplayAddress Address() override { return engine_.setup_.Address; }
  TLocalTime Now() override {
    return engine_.setup_.Time ? *engine_.setup_.Time : TSendTarget::Now();
  }
  void CommandError(const AnsiString& reason) override { engine_.observer_.CommandError(reason); }

 private:
  TSendEngine& engine_;
};

TSendEngine::TSendEngine(const TSendSetup& setup, TRowSource& rows, TSendObserver& observer)
    : setup_(setup), rows_(rows), observer_(observer) {}

TSendEngine::~TSendEngine() = default;

template <typename Send>
TRunEnd TSendEngine::Guarded(Send send) {
  messageShown_ = false;
  writes_ = 0;
  // Whatever ends the command, no answer stays awaited and nothing more is collected for it.
  struct TAnswerDropped {
    TSendEngine& engine;
    ~TAnswerDropped() {
      engine.matcher_.reset();
      if (engine.setup_.Reader != nullptr) engine.setup_.Reader->StopCollecting();
    }
  } dropped{*this};
  try {
    send();
  } catch (const TStopped&) {
    return TRunEnd::Stopped;
  } catch (const TRefused& refused) {
    return stopped_ ? TRunEnd::Stopped : refused.End;
  }
  if (stopped_) return TRunEnd::Stopped;
  return messageShown_ ? TRunEnd::Message : TRunEnd::Done;
}

TRunEnd TSendEngine::Run(const AnsiString& command) {
  return Guarded([&] {
    TTarget target(*this);
    SendOut(target, command);
  });
}

TRunEnd TSendEngine::Write(const AnsiString& bytes) {
  return Guarded([&] {
    TTarget target(*this);
    SendToCom(target, bytes);
  });
}

TRunEnd TSendEngine::RunDemonstration(const AnsiString& model, long passes) {
  TStringList keys;
  displaymodel::ReadDemoKeys(model, keys);
  if (keys.Count() == 0) {
    observer_.Message(AppText("错误"), AppText("演示内容没有定义！"));
    return TRunEnd::NoSteps;
  }
  for (long pass = 0; passes == 0 || pass < passes; ++pass) {
    for (int i = 0; i < keys.Count(); ++i) {
      if (stopped_ || hurried_) return TRunEnd::Stopped;
      const AnsiString& key = keys.Item(i);
      const AnsiString command = displaymodel::ReadDemoCommand(model, key);
      observer_.Step(i, key);
      const TRunEnd end = Run(command);
      // A step that showed a box ("Command is null!", "Command is error!") ends the
      // demonstration after it: a model of empty or broken steps cannot keep the sender busy. A
      // step the display refused or did not answer counts as failed (the observer has heard it),
      // and the next one follows.
      if (end != TRunEnd::Done && end != TRunEnd::Nak && end != TRunEnd::NoAnswer) return end;
    }
  }
  return stopped_ || hurried_ ? TRunEnd::Stopped : TRunEnd::Done;
}

void TSendEngine::Stop() {
  stopped_ = true;
  if (setup_.Reader != nullptr) setup_.Reader->Interrupt();
  Hurry();
}

void TSendEngine::Hurry() {
  hurried_ = true;
  ++aborts_;
  wake_.Wake();
  // A write waits for the device to take its bytes until its deadline, which for a long command
  // to a device that does not read is hours: the port's abort ends it now. A write that starts
  // after this look sees the changed count itself (WriteToPort).
  if (!writing_ || setup_.Port == nullptr) return;
  const std::lock_guard lock(abortMutex_);
  try {
    if (setup_.Port->Connected()) setup_.Port->AbortPending();
  } catch (const std::exception&) {
    // The device has gone: its write fails by itself.
  }
}

void TSendEngine::EndIfStopped() const {
  if (stopped_) throw TStopped{};
}

void TSendEngine::WriteToPort(const AnsiString& bytes) {
  EndIfStopped();
  observer_.Writing(bytes);
  afterWrite_ = true;
  pacer_.Break();  // the pauses after this write are timed from its end
  ++writes_;
  const std::int64_t began = RecordClockMs();
  const bool awaits =
      setup_.Reply && setup_.Reader != nullptr && setup_.Port != nullptr && !bytes.empty();
  // The echo and a quick answer may come while the write is still under way.
  if (awaits) setup_.Reader->StartCollecting();
  if (setup_.Port == nullptr) {
    observer_.Wrote(began, bytes);
    return;
  }
  TComPort& port = *setup_.Port;
  const unsigned abortsBefore = aborts_.load();
  auto op = NewOperation();
  writing_ = true;
  try {
    port.StartWriteText(bytes, op.get());
    // A stop or hurry that came after the looks above but before the write started has missed
    // it (a stop sets stopped_ before it counts).
    if (stopped_ || aborts_.load() != abortsBefore) {
      const std::lock_guard lock(abortMutex_);
      port.AbortPending();
    }
    port.AwaitOperation(op.get());
  } catch (...) {
    writing_ = false;
    DisposeOperation(op);
    observer_.Wrote(began, bytes);
    // The write a stop or a hurry aborted: the send ends without an error.
    if (stopped_ || aborts_.load() != abortsBefore) throw TStopped{};
    throw;
  }
  writing_ = false;
  DisposeOperation(op);
  if (awaits) {
    writeEndNs_ = precisesleep::NowNs();
    matcher_.emplace(*setup_.Reply, bytes);
    answerWrite_ = writes_;
  }
  observer_.Wrote(began, bytes);
}

void TSendEngine::PauseFor(int milliseconds) {
  EndIfStopped();
  const bool afterWrite = afterWrite_;
  afterWrite_ = false;
  const std::int64_t deadline = pacer_.NextDeadlineNs(milliseconds);
  observer_.Pausing(milliseconds, deadline);
  if (setup_.Port == nullptr) return;  // a dry run does not wait
  const bool answering = afterWrite && matcher_.has_value();
  // The answer is judged as it arrives during the pause after its write.
  if (answering) AwaitAnswer(deadline);
  if (hurried_) {
    // Hurried: no more waiting, except the gap after a write.
    if (afterWrite && !stopped_) precisesleep::SleepUntilNs(deadline);
  } else {
    precisesleep::SleepUntilNsInterruptible(deadline, wake_);
  }
  observer_.Paused();
  EndIfStopped();
  if (answering) {
    AwaitAnswer(writeEndNs_ + static_cast<std::int64_t>(setup_.Reply->TimeoutMs) * 1000000);
    EndIfStopped();
    EndAnswer();
  }
}

void TSendEngine::AwaitAnswer(std::int64_t deadlineNs) {
  while (!matcher_->Outcome().Final() && !stopped_) {
    const AnsiString bytes = setup_.Reader->Take(deadlineNs);
    if (bytes.empty()) {
      if (precisesleep::NowNs() >= deadlineNs || stopped_) return;
      continue;
    }
    // The answer is told as soon as it is decided, also when the pause after the write goes on.
    if (matcher_->Feed(bytes).Final()) TellAnswer(matcher_->Outcome());
  }
}

void TSendEngine::TellAnswer(const TReplyOutcome& outcome) {
  // What comes after the answer belongs to nothing: it is no longer kept.
  setup_.Reader->StopCollecting();
  const std::int64_t elapsedMs = (precisesleep::NowNs() - writeEndNs_) / 1000000;
  observer_.Answered(outcome, answerWrite_, elapsedMs,
                     DescribeReply(outcome, elapsedMs, setup_.Reply->TimeoutMs));
}

void TSendEngine::EndAnswer() {
  // The time is up: an answer not yet decided is decided now (no answer, or an incomplete one).
  // When the device went away meanwhile, the send ends as a write to it would: the device is gone.
  if (!matcher_->Outcome().Final()) {
    if (setup_.Port->WatchEnded()) {
      matcher_.reset();
      throw EComPort(2, serial::DeviceGoneError());
    }
    TellAnswer(matcher_->Expire());
  }
  const TReplyKind kind = matcher_->Outcome().Kind;
  matcher_.reset();
  switch (kind) {
    case TReplyKind::Ack:
    case TReplyKind::Pending:
      return;
    case TReplyKind::NoAnswer:
      throw TRefused{TRunEnd::NoAnswer};
    case TReplyKind::Nak:
    case TReplyKind::Unexpected:
      throw TRefused{TRunEnd::Nak};
  }
}
