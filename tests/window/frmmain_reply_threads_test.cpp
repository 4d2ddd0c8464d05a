// The window against a display that answers: the virtual display (ledsim, headless, on its own
// pseudo-terminal) with the framed four-row model, whose [Reply] section makes every frame await
// its ACK. ledsim's options make it refuse (NAK), stay silent or echo; what the window shows is
// read from its status line and monitor, what reached the display from ledsim's frame lines.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/apptext.h"
#include "app/window/sendmonitor.h"
#include "app/window/statuslabel.h"
#include "i18n/gnugettext.h"
#include "window_fixture.h"

using namespace windowtest;

namespace {

class ReplyTest : public ::testing::Test {
 protected:
  void TearDown() override { EndRound(); }

  // Ends the window and the sign that Start() made, so that a test may start again.
  void EndRound() {
    window.reset();
    if (ledsimPid > 0) {
      kill(ledsimPid, SIGTERM);
      int status = 0;
      waitpid(ledsimPid, &status, 0);
    }
    if (output >= 0) close(output);
    ledsimPid = -1;
    output = -1;
    frames = 0;
    pending.clear();
  }

  // ledsim --headless as framed4's sign with extra options, its standard output on a pipe; then
  // the window with framed4.ini as its only model and ledsim as its only port.
  // reply: lines added to the model's [Reply] section (its last); rename: the model's text is
  // changed by replacing its first part with its second (when the first is not empty).
  void Start(const std::vector<std::string>& options, const std::string& reply = "",
             const std::pair<std::string, std::string>& rename = {}) {
    const std::string run = std::to_string(++starts);
    const std::string runtime = root.Sub("run" + run);
    const std::string portsFolder = runtime + "/ledtest/ports";
    const std::string models = root.Sub("models" + run);
    const std::string model = models + "/framed4.ini";
    std::ostringstream text;
    text << std::ifstream(LEDTEST_SOURCE_DIR "/models/framed4.ini", std::ios::binary).rdbuf();
    std::string modelText = text.str();
    if (!rename.first.empty()) {
      const std::size_t at = modelText.find(rename.first);
      ASSERT_NE(at, std::string::npos) << rename.first;
      modelText.replace(at, rename.first.size(), rename.second);
    }
    std::ofstream(model, std::ios::binary) << modelText << reply;
    int pipeFds[2];
    ASSERT_EQ(pipe2(pipeFds, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0) envText.emplace_back(*e);
    }
    envText.push_back("XDG_RUNTIME_DIR=" + runtime);
    std::vector<char*> envp;
    envp.reserve(envText.size() + 1);
    for (std::string& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = LEDTEST_BIN_DIR "/ledsim";
    std::vector<std::string> argText = {program, "--headless", "--name",  "sign",
                                        "--gap", "5",          "--model", model};
    argText.insert(argText.end(), options.begin(), options.end());
    std::vector<char*> argv;
    argv.reserve(argText.size() + 1);
    for (std::string& a : argText) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int spawned =
        posix_spawn(&ledsimPid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    output = pipeFds[0];
    fcntl(output, F_SETFL, fcntl(output, F_GETFL) | O_NONBLOCK);
    ASSERT_EQ(spawned, 0) << "ledsim did not start (is it built?)";
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::is_symlink(portsFolder + "/sign"); }));
    TmainOptions windowOptions;
    windowOptions.ModelFolder = models;
    windowOptions.PortRoots = TPortRoots{root.Sub("sys" + run), portsFolder};
    window = std::make_unique<Tmain>(windowOptions);
    ShowWindowUnpainted(*window);
    ASSERT_EQ(Text(window->Label2), AppTextF("Port:%s opened", {portsFolder + "/sign"}));
    boxes.Clear();
  }

  // The frames ledsim has taken so far (its "#N ..." lines).
  std::size_t Frames() {
    char buffer[4096];
    for (ssize_t n; (n = read(output, buffer, sizeof buffer)) > 0;) {
      pending.append(buffer, static_cast<std::size_t>(n));
    }
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      if (pending[0] == '#') ++frames;
      pending.erase(0, end + 1);
    }
    return frames;
  }

  QString Status() const { return window->Label4->isVisible() ? window->Label4->text() : ""; }
  // The status line is drawn in the alarm colour (a refused or missing answer).
  bool StatusAlarmed() const {
    return window->Label4->palette().color(QPalette::WindowText) == QColor(0xb4, 0x1e, 0x1e);
  }
  // The monitor's lines that contain part, after the records on their way are shown.
  QStringList MonitorLines(const QString& part) const {
    window->PanelMonitor->Flush();
    return window->PanelMonitor->Text().split(QLatin1Char('\n')).filter(part);
  }

  TempFolder root;
  pid_t ledsimPid = -1;
  int output = -1;
  BoxRecorder boxes;
  std::unique_ptr<Tmain> window;
  std::string pending;
  std::size_t frames = 0;
  int starts = 0;
};

TEST_F(ReplyTest, EveryFrameIsAcknowledgedAndTheAnswersAreShown) {
  Start({});
  ASSERT_TRUE(ClickAndWait(*window, window->Button1));
  ASSERT_TRUE(WaitFor([&] { return Frames() >= 4; }));
  EXPECT_TRUE(Status().startsWith("Answer: ACK in ")) << Status().toStdString();
  EXPECT_FALSE(StatusAlarmed());
  // Each of the four frames was answered by 06, read as a burst of its own.
  ASSERT_TRUE(WaitFor([&] { return MonitorLines("<< read: 06  \".\"").size() == 4; }))
      << window->PanelMonitor->Text().toStdString();
  EXPECT_EQ(MonitorLines("<< answer: Answer: ACK in ").size(), 4);
  EXPECT_EQ(MonitorLines("!!").size(), 0);
  EXPECT_EQ(MonitorLines(" write: 02 01 ").size(), 4);
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ReplyTest, ARefusalOrNoAnswerEndsTheCommandAndStaysInTheStatusLine) {
  const struct {
    const char* Mode;
    const char* Status;
  } cases[] = {{"nak", "Answer: NAK in "}, {"never", "No answer in 500 ms"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Mode);
    Start({"--reply", c.Mode});
    ASSERT_TRUE(ClickAndWait(*window, window->Button1));
    // The first frame was refused or not answered: the other three were not sent.
    QTest::qWait(300);
    EXPECT_EQ(Frames(), 1u);
    EXPECT_TRUE(Status().startsWith(c.Status)) << Status().toStdString();
    EXPECT_TRUE(StatusAlarmed());
    EXPECT_EQ(MonitorLines(QStringLiteral("<< answer: !! ") + c.Status).size(), 1)
        << window->PanelMonitor->Text().toStdString();
    EXPECT_EQ(MonitorLines(" write: ").size(), 1);
    EXPECT_EQ(boxes.Count(), 0u);
    EndRound();
  }
}

TEST_F(ReplyTest, ADemonstrationWithoutAnswersGoesOnAndCountsThem) {
  Start({"--reply", "never"});
  QTest::mouseClick(window->Button2, Qt::LeftButton);
  // Each step ends at its first unanswered frame, and the next step follows.
  ASSERT_TRUE(WaitFor([&] { return Status().contains("no answer 3"); }, 8000))
      << Status().toStdString();
  QTest::mouseClick(window->Button2, Qt::LeftButton);
  ASSERT_TRUE(WaitForSendEnd(*window));
  EXPECT_GE(Frames(), 3u);
  // The counts stay once it has ended; only the kinds that came are counted.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^no answer \\d+$")).match(Status()).hasMatch())
      << Status().toStdString();
  EXPECT_EQ(boxes.Count(), 0u);
}

// The demonstration's step line during a long pause holds the step, the counts of its answers and
// the countdown; beside the buttons there is no room for all of them with a long step name, in
// either language, and what gives way is the step's name: the counts and the countdown are shown
// whole.
TEST_F(ReplyTest, ALongPauseKeepsTheAnswerCountsInTheStepLine) {
  const struct {
    const char* Lang;
    const char* Countdown;  // the countdown's pattern in that language
  } cases[] = {{"C", "pause: \\d\\.\\d s left"},
               {"zh_CN.UTF-8", "\u6682\u505c\uff1a\u8fd8\u5269 \\d\\.\\d \u79d2"}};
  // LANG as it was, and no translation, once the test ends however it ends.
  struct TLanguageRestored {
    const char* Old = std::getenv("LANG");
    std::string Saved = Old != nullptr ? Old : "";
    ~TLanguageRestored() {
      StopTranslation();
      if (Old != nullptr) {
        setenv("LANG", Saved.c_str(), 1);
      } else {
        unsetenv("LANG");
      }
    }
  } restored;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Lang);
    setenv("LANG", c.Lang, 1);
    StartTranslation(std::string(LEDTEST_BIN_DIR) + "/ledtest");
    Start({}, "", {"\nRows=2,", "\nEvery row of the sign, one frame for each of them=2,"});
    QTest::mouseClick(window->Button2, Qt::LeftButton);
    // The rows' step (the second) pauses 2 s after its four acknowledged frames.
    const QRegularExpression counts(QStringLiteral("ACK \\d+"));
    const QRegularExpression countdown(QString::fromUtf8(c.Countdown));
    QString text, shown;
    const bool seen = WaitFor(
        [&] {
          text = Status();
          shown = static_cast<TStatusLabel*>(window->Label4)->ShownText();
          return text.contains(countdown) && text.contains(QStringLiteral("ACK 7"));
        },
        8000);
    QTest::mouseClick(window->Button2, Qt::LeftButton);
    EXPECT_TRUE(WaitForSendEnd(*window));
    StopTranslation();
    ASSERT_TRUE(seen) << text.toStdString();
    EXPECT_NE(shown.remove(QLatin1Char('\n')), text) << "the line has room for all of it";
    EXPECT_TRUE(shown.contains(counts.match(text).captured())) << shown.toStdString();
    EXPECT_TRUE(shown.contains(countdown.match(text).captured())) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(countdown.match(text).captured())) << shown.toStdString();
    EXPECT_EQ(boxes.Count(), 0u);
    EndRound();
  }
}

TEST_F(ReplyTest, AnEchoIsOneReadBurstAndIsShownAsTheEcho) {
  Start({"--echo"}, "Echo=1\n");
  ASSERT_TRUE(ClickAndWait(*window, window->BtnSend));  // "Clear": one frame
  ASSERT_TRUE(WaitFor([&] { return Frames() >= 1; }));
  ASSERT_TRUE(WaitFor([&] { return !MonitorLines("<< answer: ").isEmpty(); }))
      << window->PanelMonitor->Text().toStdString();
  const QStringList writes = MonitorLines(" write: ");
  ASSERT_EQ(writes.size(), 1);
  // "HH:MM:SS.mmm write: 02 01 ...  \"...\"": the hex bytes of the frame.
  const QString written = writes[0].section(QStringLiteral(" write: "), 1).section("  \"", 0, 0);
  EXPECT_EQ(MonitorLines("<< echo: " + written + "  ").size(), 1)
      << window->PanelMonitor->Text().toStdString();
  // The frame came back as one burst (its pieces merged), the ACK after it.
  EXPECT_EQ(MonitorLines("<< read: " + written).size(), 1)
      << window->PanelMonitor->Text().toStdString();
  EXPECT_EQ(MonitorLines("<< answer: Answer: ACK").size(), 1);
}

// A [Reply] section that cannot be read is told once, in the status line and the monitor, and the
// model is sent as a model without the section: every frame, without waiting for answers.
TEST_F(ReplyTest, ABrokenReplySectionIsToldAndNoAnswerIsAwaited) {
  Start({}, "Echo=2\n");
  EXPECT_TRUE(Status().contains("[Reply]")) << Status().toStdString();
  EXPECT_TRUE(Status().contains("Echo")) << Status().toStdString();
  ASSERT_EQ(MonitorLines(" error: ").size(), 1);
  ASSERT_TRUE(ClickAndWait(*window, window->Button1));
  ASSERT_TRUE(WaitFor([&] { return Frames() >= 4; }));
  EXPECT_EQ(MonitorLines("<< answer:").size(), 0);
  EXPECT_EQ(MonitorLines(" error: ").size(), 1);
  EXPECT_FALSE(window->Label4->isVisible());
  EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace
