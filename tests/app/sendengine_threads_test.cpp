// The send engine against the recording fake of the serial seam: what reaches the port, the chain
// of pause deadlines, the row source read at each row token, and the ways a send or a
// demonstration ends (a stop between steps, within a step, during a pause; a hurry; a step's box).
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/portreader.h"
#include "app/ports.h"
#include "app/replyrule.h"
#include "app/sendengine.h"
#include "serial/CPort.h"
#include "serial/EComPort.h"
#include "tests/app/hexbytes.h"
#include "tests/doubles/fakeplatform.h"

namespace {

// Rows whose text can change while a send runs; every read is counted.
class TChangingRows : public TRowSource {
 public:
  std::string rows[5] = {"", "AB", "CD", "EF", "GH"};
  int reads = 0;
  AnsiString Row(int row) override {
    ++reads;
    return rows[row];
  }
  void Shorten(int row, const AnsiString& text) override { rows[row] = "short:" + text; }
};

// Records what the engine tells its host, as lines: "write: 31", "sleep: 30", "step 0 A",
// "box: ERROR: Command is null!", "error: <reason>". Each hook can also run an action of the test.
class TRecordingObserver : public TSendObserver {
 public:
  std::vector<std::string> events;
  std::vector<std::int64_t> deadlines;
  std::function<void(const std::string&)> onEvent;

  void Writing(const AnsiString& bytes) override { Note("write:" + Hex(bytes)); }
  void Pausing(int milliseconds, std::int64_t deadlineNs) override {
    deadlines.push_back(deadlineNs);
    Note("sleep: " + std::to_string(milliseconds));
  }
  void Step(int index, const AnsiString& key) override {
    Note("step " + std::to_string(index) + " " + key);
  }
  void Message(const AnsiString& title, const AnsiString& text) override {
    Note("box: " + title + ": " + text);
  }
  void CommandError(const AnsiString& reason) override { Note("error: " + reason); }
  void Answered(const TReplyOutcome&, int writeNumber, std::int64_t,
                const AnsiString& text) override {
    Note("answer " + std::to_string(writeNumber) + ": " + text);
  }
  std::function<void(const std::string&)> onWrote;
  void Wrote(std::int64_t, const AnsiString& bytes) override {
    if (onWrote) onWrote(Hex(bytes));
  }

 private:
  void Note(const std::string& event) {
    events.push_back(event);
    if (onEvent) onEvent(event);
  }
};

// An open port on the fake, and what was written to it.
class SendEngine : public ::testing::Test {
 protected:
  void SetUp() override { ApplyPortSettings(port, "/dev/ttyFAKE", "9600", "8", "1"); }
  void TearDown() override { port.ClosePort(); }

  std::vector<std::string> Written() {
    std::vector<std::string> writes;
    for (const serial::FakeCall& call : fake.Calls()) {
      if (call.Name == "StartWrite") writes.push_back(Hex(call.Text));
    }
    return writes;
  }

  TSendSetup Setup(int width = 2) {
    TSendSetup setup;
    setup.Port = &port;
    setup.RowWidth = width;
    return setup;
  }

  // A model file with these [AutoDemo] lines, in the test's own folder.
  std::string DemoModel(const std::string& demoLines) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("sendengine_" + std::to_string(::getpid()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini");
    std::ofstream(path) << "[BasicParameters]\nName=demo\nWidth=2\n[AutoDemo]\n" << demoLines;
    files_.push_back(path);
    return path.string();
  }
  ~SendEngine() override {
    for (const auto& file : files_) std::filesystem::remove(file);
  }

  serial::FakePlatform fake;
  TComPort port{&fake};
  TChangingRows rows;
  TRecordingObserver observer;

 private:
  std::vector<std::filesystem::path> files_;
};

TEST_F(SendEngine, WritesPausesAndBoxesOfACommandInOrder) {
  struct Case {
    const char* command;
    std::vector<std::string> events;
    TRunEnd end;
  };
  const Case cases[] = {
      {"49,50,SLEEP(5),51",
       {"write: 31 32", "sleep: 30", "sleep: 5", "write: 33", "sleep: 30"},
       TRunEnd::Done},
      {"h2,'x'", {"write: 43 44 78", "sleep: 30"}, TRunEnd::Done},
      {"  ", {"box: ERROR: Command is null!"}, TRunEnd::Message},
      {"49,SLEEP(1),'open",
       {"write: 31", "sleep: 30", "sleep: 1", "box: ERROR: Command is error!"},
       TRunEnd::Message},
      {"49,{LEN8:x}",
       {"error: {LEN8:x} at column 4: span X is not begun in this write",
        "box: ERROR: Command is error!"},
       TRunEnd::Message},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    observer.events.clear();
    TSendEngine engine(Setup(), rows, observer);
    EXPECT_EQ(engine.Run(c.command), c.end);
    EXPECT_EQ(observer.events, c.events);
  }
}

TEST_F(SendEngine, ABadByteNumberShowsItsBoxThroughTheObserverAndEndsTheCommand) {
  TSendEngine engine(Setup(), rows, observer);
  EXPECT_THROW(engine.Run("49,SLEEP(1),1x,50"), EAbort);
  EXPECT_EQ(observer.events.back(), "box: ERROR: Command is error:1x");
  EXPECT_EQ(Written(), std::vector<std::string>{" 31"});
}

TEST_F(SendEngine, EachRowTokenReadsTheRowWhenItIsReached) {
  // The operator edits row 1 while the first write goes out: the second token sends the new text,
  // and a text longer than the width is cut and the source told so.
  observer.onEvent = [&](const std::string& event) {
    if (event == "write: 41 42") rows.rows[1] = "XYZ";
  };
  rows.rows[1] = "AB";
  TSendEngine engine(Setup(), rows, observer);
  EXPECT_EQ(engine.Run("h1,SLEEP(0),h1,SLEEP(0),H1"), TRunEnd::Done);
  EXPECT_EQ(rows.reads, 3);
  EXPECT_EQ(Written(), (std::vector<std::string>{" 41 42", " 58 59", " 73 68"}));
  EXPECT_EQ(rows.rows[1], "short:sh");
}

TEST_F(SendEngine, PausesAfterAWriteAreOneChainOfDeadlines) {
  // However long the host takes between the 30 ms and the SLEEP after it, the SLEEP ends exactly
  // its length after the 30 ms: the pauses never drift.
  observer.onEvent = [](const std::string& event) {
    if (event == "sleep: 30") std::this_thread::sleep_for(std::chrono::milliseconds(20));
  };
  TSendEngine engine(Setup(), rows, observer);
  EXPECT_EQ(engine.Run("1,SLEEP(40),2,SLEEP(0),3"), TRunEnd::Done);
  ASSERT_EQ(observer.deadlines.size(), 5u);
  EXPECT_EQ(observer.deadlines[1] - observer.deadlines[0], 40'000'000);
  // The next write starts a chain of its own, after the last pause ended.
  EXPECT_GE(observer.deadlines[2], observer.deadlines[1] + 30'000'000);
  EXPECT_EQ(observer.deadlines[3], observer.deadlines[2]);
}

TEST_F(SendEngine, AStopEndsTheRunningPauseAndNothingMoreIsWritten) {
  TSendEngine engine(Setup(), rows, observer);
  // A ten-minute pause: the test only ends when the stop cuts it short.
  std::thread stopper;
  observer.onEvent = [&](const std::string& event) {
    if (event == "sleep: 600000") stopper = std::thread([&] { engine.Stop(); });
  };
  EXPECT_EQ(engine.Run("49,SLEEP(600000),50"), TRunEnd::Stopped);
  stopper.join();
  EXPECT_EQ(Written(), std::vector<std::string>{" 31"});
  EXPECT_TRUE(engine.Stopped());
  // A stop before the run ends it before its first byte.
  EXPECT_EQ(engine.Run("51"), TRunEnd::Stopped);
  EXPECT_EQ(Written(), std::vector<std::string>{" 31"});
}

TEST_F(SendEngine, AHurriedCommandFinishesWithOnlyTheGapsAfterItsWrites) {
  TSendEngine engine(Setup(), rows, observer);
  std::thread hurrier;
  observer.onEvent = [&](const std::string& event) {
    if (event == "sleep: 600000" && !hurrier.joinable()) {
      hurrier = std::thread([&] { engine.Hurry(); });
    }
  };
  EXPECT_EQ(engine.Run("49,SLEEP(600000),50,SLEEP(600000),51"), TRunEnd::Done);
  hurrier.join();
  EXPECT_EQ(Written(), (std::vector<std::string>{" 31", " 32", " 33"}));
  EXPECT_FALSE(engine.Stopped());
}

TEST_F(SendEngine, TheDemonstrationRunsItsStepsPassAfterPassUntilItEnds) {
  const std::string model = DemoModel("A=49\nB=50\nEmpty=\nC=51\n");
  struct Case {
    const char* name;
    long passes;
    std::string stopAt;  // the event at which the test stops the engine ("" none)
    bool hurry;
    std::vector<std::string> written;
    TRunEnd end;
  };
  const Case cases[] = {
      // The empty step's box ends the demonstration after it.
      {"a box ends it", 0, "", false, {" 31", " 32"}, TRunEnd::Message},
      // Stopped as step B starts (between steps): B is not sent.
      {"stop between steps", 0, "step 1 B", false, {" 31"}, TRunEnd::Stopped},
      // Stopped while step A's write is under way: its 30 ms and everything after are not.
      {"stop within a step", 0, "write: 31", false, {" 31"}, TRunEnd::Stopped},
      // Hurried during step A: A ends, no further step starts.
      {"hurry", 0, "write: 31", true, {" 31"}, TRunEnd::Stopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.ClearCalls();
    TSendEngine engine(Setup(), rows, observer);
    observer.onEvent = [&](const std::string& event) {
      if (event != c.stopAt) return;
      if (c.hurry) {
        engine.Hurry();
      } else {
        engine.Stop();
      }
    };
    EXPECT_EQ(engine.RunDemonstration(model, c.passes), c.end);
    EXPECT_EQ(Written(), c.written);
  }
  observer.onEvent = nullptr;
  fake.ClearCalls();
  TSendEngine twice(Setup(), rows, observer);
  observer.events.clear();
  EXPECT_EQ(twice.RunDemonstration(DemoModel("A=49\nB=50\n"), 2), TRunEnd::Done);
  EXPECT_EQ(Written(), (std::vector<std::string>{" 31", " 32", " 31", " 32"}));
  EXPECT_EQ(observer.events[0], "step 0 A");
  EXPECT_EQ(observer.events[6], "step 0 A");
}

TEST_F(SendEngine, ADemonstrationWithoutStepsSaysSoAndSendsNothing) {
  TSendEngine engine(Setup(), rows, observer);
  EXPECT_EQ(engine.RunDemonstration(DemoModel(""), 0), TRunEnd::NoSteps);
  ASSERT_EQ(observer.events.size(), 1u);
  EXPECT_EQ(observer.events[0].rfind("box: ", 0), 0u);
  EXPECT_TRUE(Written().empty());
}

TEST_F(SendEngine, ADryRunTellsEveryWriteAndPauseButNeitherWritesNorWaits) {
  TSendSetup setup = Setup();
  setup.Port = nullptr;
  TSendEngine engine(setup, rows, observer);
  EXPECT_EQ(engine.Run("49,SLEEP(600000),50"), TRunEnd::Done);
  EXPECT_EQ(observer.events, (std::vector<std::string>{"write: 31", "sleep: 30", "sleep: 600000",
                                                       "write: 32", "sleep: 30"}));
  EXPECT_TRUE(Written().empty());
}

TEST_F(SendEngine, AFailedWriteEndsTheCommandWithThePortsError) {
  fake.FailNext("StartWrite", 5);
  TSendEngine engine(Setup(), rows, observer);
  EXPECT_THROW(engine.Run("49,SLEEP(0),50"), EComPort);
  EXPECT_EQ(observer.events, std::vector<std::string>{"write: 31"});
}

// The display answers each write as the test says, through the port's event thread.
class SendEngineAnswers : public SendEngine {
 protected:
  void SetUp() override {
    port.ClosePort();  // the reader is made while the port is closed
    reader = std::make_unique<TPortReader>(port);
    SendEngine::SetUp();
  }
  void TearDown() override {
    SendEngine::TearDown();
    reader.reset();
  }

  // The display's answer to each write, by the write's bytes ("" or absent: it says nothing).
  void Answer(std::map<std::string, std::string> answers) {
    answers_ = std::move(answers);
    observer.onWrote = [this](const std::string& written) {
      const auto answer = answers_.find(written);
      if (answer == answers_.end() || answer->second.empty()) return;
      serial::LineStatus line;
      line.InQueue = static_cast<std::uint32_t>(answer->second.size());
      fake.SetLineStatus(line);
      fake.SetReadData(answer->second);
      fake.InjectEvents(serial::EV_RXCHAR);
    };
  }

  TSendSetup AnswerSetup(const char* ack, const char* nak, const char* timeout = "100",
                         const char* echo = "0") {
    TSendSetup setup = Setup();
    TReplyRule rule;
    EXPECT_EQ(ParseReplyRule(ack, nak, timeout, echo, rule), "");
    setup.Reply = rule;
    setup.Reader = reader.get();
    return setup;
  }

  std::unique_ptr<TPortReader> reader;

 private:
  std::map<std::string, std::string> answers_;
};

TEST_F(SendEngineAnswers, EachWriteAwaitsItsAnswerAndOnlyAnAckLetsTheCommandGoOn) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> answers;
    bool echo;
    std::vector<std::string> written;
    std::string lastAnswer;  // the start of the last answer line
    TRunEnd end;
  };
  const std::string ack = "\x06";
  const Case cases[] = {
      {"every write taken",
       {{" 31", ack}, {" 32", ack}},
       false,
       {" 31", " 32"},
       "answer 2: Answer: ACK",
       TRunEnd::Done},
      {"a NAK ends the command",
       {{" 31", "\x15"}},
       false,
       {" 31"},
       "answer 1: Answer: NAK",
       TRunEnd::Nak},
      {"an odd answer counts as a NAK",
       {{" 31", "xy"}},
       false,
       {" 31"},
       "answer 1: Unexpected answer: 78",
       TRunEnd::Nak},
      {"silence", {}, false, {" 31"}, "answer 1: No answer in 100 ms", TRunEnd::NoAnswer},
      {"a flood is one odd answer",
       {{" 31", std::string(1 << 20, 'x')}},
       false,
       {" 31"},
       "answer 1: Unexpected answer: 78 78",
       TRunEnd::Nak},
      {"the echo is not the answer",
       {{" 31", "1\x06"}, {" 32", "2\x06"}},
       true,
       {" 31", " 32"},
       "answer 2: Answer: ACK",
       TRunEnd::Done},
      {"only the echo is no answer",
       {{" 31", "1"}},
       true,
       {" 31"},
       "answer 1: No answer in 100 ms",
       TRunEnd::NoAnswer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.ClearCalls();
    observer.events.clear();
    Answer(c.answers);
    TSendEngine engine(AnswerSetup("6", "21", "100", c.echo ? "1" : "0"), rows, observer);
    EXPECT_EQ(engine.Run("49,SLEEP(0),50"), c.end);
    EXPECT_EQ(Written(), c.written);
    ASSERT_FALSE(observer.events.empty());
    std::string last;
    for (const std::string& event : observer.events) {
      if (event.rfind("answer", 0) == 0) last = event;
    }
    EXPECT_EQ(last.substr(0, c.lastAnswer.size()), c.lastAnswer) << last;
  }
}

TEST_F(SendEngineAnswers, AFailedStepOfTheDemonstrationIsFollowedByTheNext) {
  Answer({{" 31", "\x15"}, {" 32", "\x06"}});
  TSendEngine engine(AnswerSetup("6", "21"), rows, observer);
  EXPECT_EQ(engine.RunDemonstration(DemoModel("A=49\nB=50\n"), 1), TRunEnd::Done);
  EXPECT_EQ(Written(), (std::vector<std::string>{" 31", " 32"}));
}

TEST_F(SendEngineAnswers, AStopEndsTheWaitForAnAnswer) {
  // An answer that never comes within ten minutes: only the stop ends the wait.
  std::thread stopper;
  TSendEngine engine(AnswerSetup("6", "21", "600000"), rows, observer);
  observer.onWrote = [&](const std::string&) {
    stopper = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      engine.Stop();
    });
  };
  EXPECT_EQ(engine.Run("49,SLEEP(0),50"), TRunEnd::Stopped);
  stopper.join();
  EXPECT_EQ(Written(), std::vector<std::string>{" 31"});
}

TEST_F(SendEngineAnswers, ADeviceThatGoesAwayDuringTheWaitEndsTheSendAsALostWriteWould) {
  TSendEngine engine(AnswerSetup("6", "21", "100"), rows, observer);
  observer.onWrote = [&](const std::string&) { fake.InjectWaitFailure(); };
  try {
    engine.Run("49,SLEEP(0),50");
    ADD_FAILURE() << "the send went on";
  } catch (const EComPort& error) {
    EXPECT_EQ(error.SystemErrorCode, ENODEV);
  }
  EXPECT_EQ(Written(), std::vector<std::string>{" 31"});
}

TEST_F(SendEngineAnswers, EmptyWritesAndDryRunsAwaitNothing) {
  TSendEngine engine(AnswerSetup("6", "21", "600000"), rows, observer);
  EXPECT_EQ(engine.Run("SLEEP(0),SLEEP(0)"), TRunEnd::Done);
  TSendSetup dry = AnswerSetup("6", "21", "600000");
  dry.Port = nullptr;
  TSendEngine dryRun(dry, rows, observer);
  EXPECT_EQ(dryRun.Run("49"), TRunEnd::Done);
}

}  // namespace
