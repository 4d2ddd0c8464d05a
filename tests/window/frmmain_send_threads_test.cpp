// The main window sending to a real pseudo-terminal: "Send Content", "Send", and the demonstration
// on its worker thread (labels, captions, stopping between steps, closing refused while it runs,
// errors that end it, a port that vanishes, a window destroyed in the middle of a pause).
#include <QComboBox>
#include <QGroupBox>
#include <QMessageBox>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "app/window/errordisplay.h"
#include "app/window/rowedit.h"
#include "serial/CPort.h"
#include "support/mainthread.h"
#include "window_fixture.h"

using namespace windowtest;

namespace {

class SendTest : public ::testing::Test {
 protected:
  // A window on one model, with the test's pty as its only port.
  void Open(const std::string& model) {
    folders.WriteModel("m.ini", model);
    pty = std::make_unique<TestPty>(folders.Ports, "sign");
    ASSERT_TRUE(pty->Ok());
    window = std::make_unique<Tmain>(folders.Options());
    ShowWindowUnpainted(*window);
    ASSERT_EQ(Text(window->Label2), "Port:" + pty->Link() + " opened");
    ASSERT_TRUE(window->wk_comm().Connected());
    boxes.Clear();
  }
  void TearDown() override {
    window.reset();  // joins a worker that may still run
  }
  void StartDemo() { QTest::mouseClick(window->Button2, Qt::LeftButton); }
  bool DemoRunningShown() {
    return window->Label4->isVisible() && Text(window->Button2) == kStopCaption &&
           window->Button2->isEnabled() && !window->Button1->isEnabled();
  }
  bool WorkerDone() { return !window->DemoWorkerActive() && window->Button1->isEnabled(); }

  WindowFolders folders;
  BoxRecorder boxes;
  std::unique_ptr<TestPty> pty;
  std::unique_ptr<Tmain> window;
};

TEST_F(SendTest, SendContentWritesTheModelCommandWithTheRowFilledToTheWidth) {
  Open(Model("Width=8\nDefault1=123\n"));
  ASSERT_TRUE(ClickAndWait(*window, window->Button1));
  EXPECT_EQ(pty->ReadUntilIdle(),
            "\x1b"
            "QA123     \r");
  EXPECT_TRUE(window->Button1->isEnabled());
  EXPECT_TRUE(window->GroupBox1->isEnabled());
  EXPECT_EQ(boxes.Count(), 0u);

  // A Chinese row goes out as its GBK bytes, filled by bytes.
  window->Edit1->SetBytes("\xD6\xD0\xCE\xC4");  // 中文
  ASSERT_TRUE(ClickAndWait(*window, window->Button1));
  EXPECT_EQ(pty->ReadUntilIdle(),
            "\x1b"
            "QA\xD6\xD0\xCE\xC4    \r");
}

TEST_F(SendTest, SendWritesThePickedCustomCommandAndShortensARowInTheWindow) {
  Open(Model("Rows=2\nWidth=4\n", "[CustomCmd]\nClear=27,67\nRow2='<',h2,'>'\n"));
  ASSERT_TRUE(ClickAndWait(*window, window->BtnSend));
  EXPECT_EQ(pty->ReadUntilIdle(),
            "\x1b"
            "C");
  window->ComboBox3->setCurrentIndex(1);
  window->Edit2->SetBytes("123456");  // longer than the width: typed before the limit applied
  ASSERT_TRUE(ClickAndWait(*window, window->BtnSend));
  EXPECT_EQ(pty->ReadUntilIdle(), "<1234>");
  EXPECT_EQ(window->Edit2->Bytes(), "1234");
}

TEST_F(SendTest, PausesWriteWhatCameBeforeThem) {
  Open(Model("BtnSndCmd=12,SLEEP(300),13\n"));
  ASSERT_TRUE(ClickAndWait(*window, window->Button1));
  // The first byte went before the pause, the second after it.
  EXPECT_EQ(pty->ReadNow(), "\x0c\x0d");
}

// The send runs on the worker: the event loop keeps turning through a long pause, the status line
// counts the pause down, and clicks given meanwhile to disabled controls are dropped, not acted on
// once the send is over.
TEST_F(SendTest, ALongPauseKeepsTheWindowTurningAndDropsInputToDisabledControls) {
  Open(Model("BtnSndCmd=65,SLEEP(1500),66\n"));
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(50);
  QTest::mouseClick(window->Button1, Qt::LeftButton);
  ASSERT_EQ(ReadWhileProcessing(*pty, 1), "A");
  const int ticksAtFirstByte = ticks;
  EXPECT_FALSE(window->Button1->isEnabled());
  EXPECT_FALSE(window->Button3->isEnabled());
  EXPECT_TRUE(window->Button2->isEnabled());  // the stop button
  EXPECT_EQ(Text(window->Button2), kStopCaption);

  // Clicks posted (as the window system delivers them) to "Close", "Send Content" and the "Type:"
  // list while they are disabled.
  for (QWidget* target :
       {static_cast<QWidget*>(window->Button3), static_cast<QWidget*>(window->Button1),
        static_cast<QWidget*>(window->ComboBox2)}) {
    const QPointF at(5, 5);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QCoreApplication::postEvent(
          target, new QMouseEvent(type, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                                  Qt::NoModifier));
    }
  }
  ASSERT_TRUE(WaitFor([&] { return Text(window->Label4).find("pause: ") != AnsiString::npos; }));
  EXPECT_TRUE(window->Label4->isVisible());
  EXPECT_TRUE(Text(window->Label4).starts_with("Sending: Send Content"));
  ASSERT_TRUE(WaitForSendEnd(*window));
  EXPECT_GE(ticks - ticksAtFirstByte, 10);  // the timer fired all through the 1.5 s pause
  EXPECT_EQ(pty->ReadUntilIdle(), "B");
  EXPECT_FALSE(window->Label4->isVisible());
  EXPECT_EQ(Text(window->Button2), "Auto Demo");

  // Afterwards: the window is still open, nothing more was sent, and no list popped up.
  QTest::qWait(200);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(pty->ReadUntilIdle(200), "");
  EXPECT_TRUE(window->Button1->isEnabled());
  EXPECT_EQ(boxes.Count(), 0u);
}

// "Auto Demo" is the stop button of a single send too: the stop ends the pause at once, and the
// rest of the command is not written.
TEST_F(SendTest, AStopDuringASingleSendEndsThePauseAndWritesNothingMore) {
  Open(Model("BtnSndCmd=65,SLEEP(20000),66\n", "[CustomCmd]\nLong=67,SLEEP(20000),68\n"));
  const struct {
    QPushButton* Button;
    const char* First;
  } sends[] = {{window->Button1, "A"}, {window->BtnSend, "C"}};
  for (const auto& send : sends) {
    SCOPED_TRACE(send.First);
    QTest::mouseClick(send.Button, Qt::LeftButton);
    ASSERT_EQ(ReadWhileProcessing(*pty, 1), send.First);
    QTest::mouseClick(window->Button2, Qt::LeftButton);
    ASSERT_TRUE(WaitForSendEnd(*window, 5000));  // far less than the 20 s pause
    EXPECT_EQ(pty->ReadUntilIdle(300), "");
    EXPECT_EQ(Text(window->Button2), "Auto Demo");
    EXPECT_TRUE(window->Button2->isEnabled());
    EXPECT_EQ(boxes.Count(), 0u);
  }
}

TEST_F(SendTest, DemonstrationShowsEachStepAndAStopEndsTheRunningStep) {
  Open(Model("Name=Demo\n", "[AutoDemo]\nA=65,SLEEP(120)\nB=66,SLEEP(400)\n"));
  EXPECT_EQ(Text(window->Button2), "Auto Demo");
  StartDemo();
  ASSERT_TRUE(WaitFor([&] { return DemoRunningShown(); }));
  EXPECT_FALSE(window->ComboBox2->isEnabled());
  EXPECT_TRUE(window->Edit1->isEnabled());  // rows stay editable during the demonstration

  // The steps in order, then round again; B's long pause is counted down after its step.
  std::vector<AnsiString> seen;
  bool countdown = false;
  ASSERT_TRUE(WaitFor(
      [&] {
        AnsiString label = Text(window->Label4);
        const std::size_t pause = label.find("  pause: ");
        if (pause != AnsiString::npos) {
          countdown = countdown || label.starts_with("Output:1  B  pause: 0.");
          label.resize(pause);
        }
        if (label.starts_with("Output:") && (seen.empty() || seen.back() != label)) {
          seen.push_back(label);
        }
        return seen.size() >= 4;
      },
      8000));
  EXPECT_TRUE(countdown);
  EXPECT_EQ(seen,
            (std::vector<AnsiString>{"Output:0  A", "Output:1  B", "Output:0  A", "Output:1  B"}));

  // Stop during B's long pause: the pause ends, nothing more is written, everything is enabled.
  QTest::mouseClick(window->Button2, Qt::LeftButton);
  EXPECT_EQ(Text(window->Button2), "AutoDemo");
  EXPECT_FALSE(window->Button2->isEnabled());
  EXPECT_FALSE(window->Button1->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return WorkerDone(); }));
  EXPECT_FALSE(window->Label4->isVisible());
  EXPECT_TRUE(window->Button2->isEnabled());
  EXPECT_EQ(Text(window->Button2), "AutoDemo");
  EXPECT_EQ(boxes.Count(), 0u);
  const std::string bytes = pty->ReadUntilIdle(300);
  EXPECT_EQ(bytes.substr(0, 4), "ABAB");
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.back(), 'B');  // nothing after the step that was running
}

TEST_F(SendTest, ClosingDuringTheDemonstrationIsRefusedAndStopsIt) {
  Open(Model("", "[AutoDemo]\nA=65,SLEEP(100)\n"));
  StartDemo();
  ASSERT_TRUE(WaitFor([&] { return DemoRunningShown(); }));
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(boxes.Boxes(), (std::vector<BoxRecorder::Box>{{kErrorTitle, kStopFirst}}));
  EXPECT_EQ(Text(window->Button2), "AutoDemo");
  ASSERT_TRUE(WaitFor([&] { return WorkerDone(); }));
  EXPECT_TRUE(window->close());
}

// The rows stay editable during the demonstration, and each row token sends the text the box holds
// when the token is reached: an edit shows at the next step.
TEST_F(SendTest, RowTextsEditedDuringTheDemonstrationGoOutAtTheNextStep) {
  Open(Model("Width=4\nRows=2\nDefault1=old\nDefault2=two\n",
             "[AutoDemo]\nA='<',h1,'|',h2,'>',SLEEP(50)\n"));
  StartDemo();
  ASSERT_TRUE(WaitFor([&] { return DemoRunningShown(); }));
  EXPECT_EQ(ReadWhileProcessing(*pty, 11).substr(0, 11), "<old |two >");
  window->Edit1->selectAll();
  QTest::keyClicks(window->Edit1, "new");
  window->Edit2->SetBytes("\xD6\xD0");  // 中, set as the model's texts are
  std::string seen;
  EXPECT_TRUE(WaitFor(
      [&] {
        seen += pty->ReadNow();
        return seen.find("<new |\xD6\xD0  >") != std::string::npos;
      },
      3000))
      << seen;
  QTest::mouseClick(window->Button2, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return WorkerDone(); }));
  EXPECT_EQ(window->Edit1->Bytes(), "new");
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(SendTest, DemonstrationWithoutStepsSaysSoAndKeepsTheCaption) {
  Open(Model("", "[CustomCmd]\nX=1\n"));
  StartDemo();
  ASSERT_TRUE(WaitFor([&] { return WorkerDone() && window->Button2->isEnabled(); }));
  EXPECT_EQ(boxes.Boxes(), (std::vector<BoxRecorder::Box>{{kErrorTitle, kNoDemo}}));
  EXPECT_EQ(Text(window->Button2), "Auto Demo");
  EXPECT_FALSE(window->Label4->isVisible());
  EXPECT_TRUE(window->ComboBox2->isEnabled());
}

struct DemoErrorCase {
  const char* Name;
  const char* Steps;
  std::vector<BoxRecorder::Box> Shown;  // title "" stands for the application's title
  std::string Written;
};

TEST_F(SendTest, AnErrorEndsTheDemonstrationWithItsMessage) {
  const DemoErrorCase cases[] = {
      {"bad byte number", "A=65\nB=27 81\n", {{"ERROR", "Command is error:27 81"}}, "A"},
      {"pause of 1.5 ms", "A=65,SLEEP(1.5)\n", {{"", "'1.5' is not a valid integer value."}}, "A"},
      {"an unclosed quote", "A=65\nB='x\nC=67\n", {{"ERROR", "Command is error!"}}, "A"},
      {"every step empty: said once", "A=\nB=   \n", {{"ERROR", "Command is null!"}}, ""},
      {"an empty step after a good one", "A=65\nB=\n", {{"ERROR", "Command is null!"}}, "A"},
  };
  for (const DemoErrorCase& c : cases) {
    SCOPED_TRACE(c.Name);
    window.reset();
    WindowFolders own;
    own.WriteModel("m.ini", Model("", std::string("[AutoDemo]\n") + c.Steps));
    TestPty port(own.Ports, "sign");
    BoxRecorder recorder;
    window = std::make_unique<Tmain>(own.Options());
    ShowWindowUnpainted(*window);
    StartDemo();
    ASSERT_TRUE(WaitFor([&] { return recorder.Count() > 0 && WorkerDone(); }));
    std::vector<BoxRecorder::Box> expected = c.Shown;
    for (auto& box : expected) {
      if (box.Title.empty()) box.Title = errordisplay::ApplicationTitle();
    }
    EXPECT_EQ(recorder.Boxes(), expected);
    // The button reads as it did before the demonstration, and a click on it starts one.
    EXPECT_EQ(Text(window->Button2), "Auto Demo");
    EXPECT_FALSE(window->DemoRunning());
    EXPECT_FALSE(window->Label4->isVisible());
    EXPECT_TRUE(window->Button2->isEnabled());
    EXPECT_EQ(port.ReadUntilIdle(), c.Written);
  }
}

TEST_F(SendTest, APortThatVanishesDuringTheDemonstrationEndsItWithTheWriteError) {
  Open(Model("", "[AutoDemo]\nA=65,SLEEP(20)\n"));
  StartDemo();
  ASSERT_TRUE(WaitFor([&] { return DemoRunningShown(); }));
  ASSERT_EQ(ReadWhileProcessing(*pty, 2), "AA");
  pty->Vanish(/*hangUp=*/true);
  ASSERT_TRUE(WaitFor([&] { return WorkerDone(); }, 10000));
  const auto shown = boxes.Boxes();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().Title, errordisplay::ApplicationTitle());
  // The write error says what happened; the port line says the port is lost.
  EXPECT_NE(shown.back().Text.find("Device disconnected."), std::string::npos) << shown.back().Text;
  EXPECT_TRUE(WaitFor([&] { return Text(window->Label2) == "Port:" + pty->Link() + " lost"; }));
  // The demonstration is over, and the button, the controls and the state say so.
  EXPECT_EQ(Text(window->Button2), "Auto Demo");
  EXPECT_FALSE(window->DemoRunning());
  EXPECT_TRUE(window->Button1->isEnabled());
  EXPECT_TRUE(window->ComboBox2->isEnabled());

  // The device comes back under the same name: the button starts a demonstration, which a second
  // click stops.
  const std::string link = pty->Link();
  pty.reset();
  pty = std::make_unique<TestPty>(folders.Ports, "sign");
  ASSERT_EQ(pty->Link(), link);
  ASSERT_TRUE(WaitFor([&] { return Text(window->Label2) == "Port:" + link + " opened"; }));
  boxes.Clear();
  StartDemo();
  ASSERT_TRUE(WaitFor([&] { return DemoRunningShown(); }));
  EXPECT_TRUE(window->DemoRunning());
  EXPECT_EQ(ReadWhileProcessing(*pty, 1).substr(0, 1), "A");
  QTest::mouseClick(window->Button2, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return WorkerDone(); }));
  EXPECT_EQ(Text(window->Button2), "AutoDemo");
  EXPECT_FALSE(window->DemoRunning());
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_TRUE(window->close());
}

// A write the device never takes (its reader does not read) waits out its deadline, which for a
// long row is hours: "Auto Demo" as the stop button aborts it, closing after the stop works, and
// the port still sends once its reader reads.
TEST_F(SendTest, StopAbortsAWriteTheDeviceNeverTakesAndThePortStaysUsable) {
  // One write of four rows of 25,000 bytes: more than the pseudo-terminal's buffer holds (64 KiB
  // and a little), and its deadline more than two hours away.
  constexpr std::size_t kRow = 25000;
  Open(Model("Width=" + std::to_string(kRow) + "\nDefault1=x\nBtnSndCmd=h1,h1,h1,h1\n"));
  std::string expected;
  for (int i = 0; i < 4; ++i) expected += "x" + std::string(kRow - 1, ' ');
  enum class End { Stop, Close };
  for (const End end : {End::Stop, End::Close}) {
    SCOPED_TRACE(end == End::Stop ? "stop" : "close");
    boxes.Clear();
    QTest::mouseClick(window->Button1, Qt::LeftButton);
    // The buffer fills and the write waits for the reader.
    ASSERT_TRUE(WaitFor([&] { return Text(window->Label4).starts_with("Sending: "); }));
    QTest::qWait(200);
    ASSERT_TRUE(window->DemoWorkerActive());
    if (end == End::Stop) {
      QTest::mouseClick(window->Button2, Qt::LeftButton);
    } else {
      EXPECT_FALSE(window->close());  // refused with its message, and the stop is asked for
      EXPECT_EQ(boxes.Boxes(), (std::vector<BoxRecorder::Box>{{kErrorTitle, kStopFirst}}));
      boxes.Clear();
    }
    // Far less than the deadline; the time it takes is measured in bench_window_send (the monitor
    // lists the aborted write's 100,000 bytes meanwhile, slow under ThreadSanitizer).
    ASSERT_TRUE(WaitForSendEnd(*window, 30000));
    EXPECT_EQ(boxes.Count(), 0u);  // a stop shows nothing
    EXPECT_TRUE(window->wk_comm().Connected());
    EXPECT_EQ(Text(window->Label2), "Port:" + pty->Link() + " opened");
    const std::string cut = pty->ReadUntilIdle(200);
    EXPECT_LT(cut.size(), expected.size());

    // The next send goes out whole once the reader reads.
    QTest::mouseClick(window->Button1, Qt::LeftButton);
    EXPECT_EQ(ReadWhileProcessing(*pty, expected.size(), 20000), expected);
    ASSERT_TRUE(WaitForSendEnd(*window));
    EXPECT_EQ(boxes.Count(), 0u);
  }
  EXPECT_TRUE(window->close());
}

// A port that never opened is not a device that went away: the write error says the port is not
// open, not "Device disconnected.".
TEST_F(SendTest, ASendOnAPortThatNeverOpenedDoesNotSayDisconnected) {
  folders.WriteModel("m.ini", Model("", "BtnSndCmd=65\n"));
  window = std::make_unique<Tmain>(folders.Options());
  ShowWindowUnpainted(*window);
  ASSERT_FALSE(window->wk_comm().Connected());
  boxes.Clear();
  QTest::mouseClick(window->Button1, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return WorkerDone() && boxes.Count() > 0; }, 10000));
  const AnsiString text = boxes.Boxes().back().Text;
  EXPECT_EQ(text.find("Device disconnected."), std::string::npos) << text;
  EXPECT_NE(text.find("The port is not open."), std::string::npos) << text;
}

// A command value that fills the model reader's 2047 bytes may have been cut: it is refused with
// the file, section, key and limit named, and nothing of it is written.
TEST_F(SendTest, ACommandThatFillsTheModelReadIsRefusedAndNothingIsWritten) {
  std::string longCommand;  // 2,100 bytes ending in a pause and a CR
  while (longCommand.size() < 2080) longCommand += "65,";
  longCommand += "SLEEP(100),13";
  Open(Model("BtnSndCmd=" + longCommand + "\n",
             "[CustomCmd]\nLong=" + longCommand + "\n[AutoDemo]\nA=" + longCommand + "\n"));
  const struct {
    QPushButton* Button;
    const char* Section;
    const char* Key;
  } cases[] = {{window->Button1, "[BasicParameters]", "BtnSndCmd"},
               {window->BtnSend, "[CustomCmd]", "Long"},
               {window->Button2, "[AutoDemo]", "A"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Key);
    boxes.Clear();
    QTest::mouseClick(c.Button, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return boxes.Count() > 0 && WorkerDone(); }));
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Title, errordisplay::ApplicationTitle());
    for (const AnsiString& part : {AnsiString(c.Section), AnsiString(c.Key),
                                   AnsiString(folders.Models + "/m.ini"), AnsiString("2047")}) {
      EXPECT_NE(shown[0].Text.find(part), AnsiString::npos) << part << " in " << shown[0].Text;
    }
    EXPECT_EQ(pty->ReadUntilIdle(200), "");
    EXPECT_TRUE(window->Button1->isEnabled());
  }
}

TEST_F(SendTest, TwentyThousandDemoKeysRunAndStop) {
  std::string steps = "[AutoDemo]\n";
  for (int i = 0; i < 20000; ++i) steps += "K" + std::to_string(100000 + i) + "=65\n";
  Open(Model("", steps));
  StartDemo();
  ASSERT_TRUE(WaitFor([&] { return DemoRunningShown(); }));
  ASSERT_TRUE(WaitFor([&] { return Text(window->Label4) == "Output:3  K100003"; }));
  QTest::mouseClick(window->Button2, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return WorkerDone(); }));
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(SendTest, DestroyingTheWindowEndsAWorkerInTheMiddleOfALongPause) {
  Open(Model("", "[AutoDemo]\nA=65,SLEEP(600000),66\n"));
  StartDemo();
  ASSERT_TRUE(WaitFor([&] { return DemoRunningShown(); }));
  ASSERT_EQ(ReadWhileProcessing(*pty, 1), "A");
  QElapsedTimer timer;
  timer.start();
  window.reset();
  EXPECT_LT(timer.elapsed(), 3000);
  EXPECT_EQ(pty->ReadUntilIdle(200, 1000), "");  // the rest of the command was not sent
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(SendTest, StartingAgainAfterAStopRunsAFreshWorker) {
  Open(Model("", "[AutoDemo]\nA=65,SLEEP(30)\n"));
  for (int round = 0; round < 3; ++round) {
    StartDemo();
    ASSERT_TRUE(WaitFor([&] { return DemoRunningShown(); }));
    QTest::mouseClick(window->Button2, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return WorkerDone() && window->Button2->isEnabled(); }));
  }
  EXPECT_EQ(Text(window->Button2), "AutoDemo");
  EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace

namespace {

TEST(QtMessageBox, AWorkersBoxIsShownModallyOnTheUserInterfaceThread) {
  windowservices::InstallQtMessageBox();
  // The box runs its own modal loop; a timer inside that loop looks at it and presses OK.
  struct Seen {
    bool OnUiThread = false;
    QString Title, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    bool WorkerWaited = false;
  } seen;
  std::atomic<bool> returned{false};
  QTimer presser;
  presser.setInterval(10);
  QObject::connect(&presser, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    seen = {box->thread() == QCoreApplication::instance()->thread(), box->windowTitle(),
            box->text(), box->icon(), !returned.load()};
    box->button(QMessageBox::Ok)->click();
  });
  presser.start();
  std::thread worker([&] {
    uihooks::ShowMessageBox("ERROR", "Command is error:\xD6\xD0");  // GBK 中
    returned = true;
    mainthread::Wake();
  });
  EXPECT_TRUE(WaitFor([&] { return returned.load(); }));
  worker.join();
  presser.stop();
  uihooks::SetMessageBoxFunction({});
  EXPECT_TRUE(seen.OnUiThread);
  EXPECT_EQ(seen.Title, "ERROR");
  EXPECT_EQ(seen.Text, QString::fromUtf8("Command is error:中"));
  EXPECT_EQ(seen.Icon, QMessageBox::Critical);
  EXPECT_TRUE(seen.WorkerWaited);
}

}  // namespace
