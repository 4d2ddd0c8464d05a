// The main window's monitor: the lines of a real send to a pseudo-terminal (the same writes and
// pauses that ledsend prints, with the time and the text), showing and hiding the panel, clearing
// and saving it, and its bound of 10,000 lines under records that come from another thread.
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <cstdio>
#include <thread>

#include "app/window/sendmonitor.h"
#include "window_fixture.h"

using namespace windowtest;

namespace {

// One row of eight bytes holding 欢迎 (GBK), and a send with a pause in the middle.
const std::string kPauseModel = Model(
    "Name=Sign\nWidth=8\nRows=1\nDefault1=\xBB\xB6\xD3\xAD\n"
    "BtnSndCmd=27,81,65,h1,SLEEP(300),13\n");

struct MonitorLine {
  int TimeMs;        // time of day
  std::string Fact;  // "write: ..." or "sleep: N"
  QString Text;      // a write's text column, without its quotes
};

// The monitor's lines split into their columns; a line of another shape fails the test.
std::vector<MonitorLine> Lines(TSendMonitor& monitor) {
  static const QRegularExpression shape(QString::fromLatin1(
      R"re(^(\d\d):(\d\d):(\d\d)\.(\d\d\d) (write:[0-9a-f ]*|sleep: \d+)(?:  "(.*)")?$)re"));
  std::vector<MonitorLine> lines;
  const QString text = monitor.Text();
  if (text.isEmpty()) return lines;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const QRegularExpressionMatch m = shape.match(line);
    EXPECT_TRUE(m.hasMatch()) << line.toStdString();
    if (!m.hasMatch()) continue;
    const int ms =
        ((m.captured(1).toInt() * 60 + m.captured(2).toInt()) * 60 + m.captured(3).toInt()) * 1000 +
        m.captured(4).toInt();
    lines.push_back({ms, m.captured(5).toStdString(), m.captured(6)});
  }
  return lines;
}

// What ledsend prints for the same model in a dry run: its "write:" and "sleep:" lines.
std::vector<std::string> LedsendLines(const std::string& model) {
  const std::string command = std::string(LEDTEST_BIN_DIR) + "/ledsend -n -m '" + model + "'";
  std::vector<std::string> lines;
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return lines;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) {
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  EXPECT_EQ(pclose(out), 0) << command;
  return lines;
}

class MonitorTest : public ::testing::Test {
 protected:
  void Open(const std::string& model) {
    modelPath = folders.WriteModel("m.ini", model);
    pty = std::make_unique<TestPty>(folders.Ports, "sign");
    ASSERT_TRUE(pty->Ok());
    window = std::make_unique<Tmain>(folders.Options());
    ShowWindowUnpainted(*window);
    ASSERT_TRUE(window->PanelMonitor != nullptr);
  }
  void TearDown() override {
    TSendMonitor::SetAskFileFunction(nullptr);
    window.reset();
  }
  // A send of "Send Content", with everything the worker recorded shown.
  void SendContent() {
    ASSERT_TRUE(ClickAndWait(*window, window->Button1));
    QCoreApplication::processEvents();
  }

  WindowFolders folders;
  BoxRecorder boxes;
  std::string modelPath;
  std::unique_ptr<TestPty> pty;
  std::unique_ptr<Tmain> window;
};

TEST_F(MonitorTest, ListsEveryWriteAndPauseOfASendAsLedsendDoes) {
  Open(kPauseModel);
  EXPECT_FALSE(window->PanelMonitor->isVisible());  // hidden at first: records all the same
  SendContent();
  EXPECT_EQ(pty->ReadUntilIdle(), "\x1bQA\xBB\xB6\xD3\xAD    \r");

  const std::vector<MonitorLine> lines = Lines(*window->PanelMonitor);
  std::vector<std::string> facts;
  facts.reserve(lines.size());
  for (const MonitorLine& line : lines) facts.push_back(line.Fact);
  EXPECT_EQ(facts, LedsendLines(modelPath));
  ASSERT_EQ(facts, (std::vector<std::string>{"write: 1b 51 41 bb b6 d3 ad 20 20 20 20", "sleep: 30",
                                             "sleep: 300", "write: 0d", "sleep: 30"}));
  // The bytes as GBK text, control bytes as dots; pauses have no text.
  EXPECT_EQ(lines[0].Text, QString::fromUtf8(".QA欢迎    "));
  EXPECT_EQ(lines[3].Text, QStringLiteral("."));
  EXPECT_TRUE(lines[1].Text.isNull());
  // The times: in order, and the second write comes after both pauses (a midnight between the
  // lines would wrap the clock; the test allows for it).
  const int day = 24 * 60 * 60 * 1000;
  const int span = (lines[3].TimeMs - lines[0].TimeMs + day) % day;
  EXPECT_GE(span, 320);
  EXPECT_LT(span, 5000);
  EXPECT_EQ(window->PanelMonitor->LineCount(), 5);
}

// What the device sends while no send runs is listed too, one line per burst: pieces that follow
// each other at once are one line, a piece after the line fell idle is the next.
TEST_F(MonitorTest, WhatTheDeviceSendsBetweenSendsIsOneLinePerBurst) {
  Open(kPauseModel);
  ASSERT_TRUE(pty->Write("A\xBB\xB6"));
  ASSERT_TRUE(pty->Write("\xD3\xAD"));
  QTest::qWait(100);
  ASSERT_TRUE(pty->Write("\x06"));
  const auto reads = [&] {
    window->PanelMonitor->Flush();
    return window->PanelMonitor->Text()
        .split(QLatin1Char('\n'))
        .filter(QStringLiteral(" << read: "));
  };
  ASSERT_TRUE(WaitFor([&] { return reads().size() == 2; }))
      << window->PanelMonitor->Text().toStdString();
  static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d "));
  EXPECT_EQ(reads()[0].section(time, 1), QString::fromUtf8("<< read: 41 bb b6 d3 ad  \"A欢迎\""));
  EXPECT_EQ(reads()[1].section(time, 1), QStringLiteral("<< read: 06  \".\""));
  EXPECT_EQ(window->PanelMonitor->LineCount(), 2);
}

TEST_F(MonitorTest, TheButtonShowsThePanelBelowTheFixedLayoutAndHidesIt) {
  Open(kPauseModel);
  const QSize fixed = window->size();
  const int panel1Bottom = window->Panel1->geometry().bottom();
  QTest::mouseClick(window->BtnMonitor, Qt::LeftButton);
  EXPECT_TRUE(window->BtnMonitor->isChecked());
  EXPECT_TRUE(window->PanelMonitor->isVisible());
  EXPECT_EQ(window->size(), QSize(fixed.width(), fixed.height() + 200));
  EXPECT_EQ(window->PanelMonitor->geometry(), QRect(0, panel1Bottom + 1, fixed.width(), 200));
  EXPECT_EQ(window->Panel1->geometry().bottom(), panel1Bottom);  // the layout stays as it was
  // The list is in a fixed-pitch font of 12 pixels once shown.
  const QFont listFont = window->PanelMonitor->MemoMonitor->font();
  EXPECT_EQ(listFont.pixelSize(), 12);
  EXPECT_TRUE(QFontInfo(listFont).fixedPitch()) << QFontInfo(listFont).family().toStdString();
  EXPECT_EQ(FamilyWriting(QStringLiteral("read: 06"), listFont),
            QFontInfo(listFont).family().toStdString());
  // Chinese in it comes from the face the window writes Chinese with, not one more of its own.
  EXPECT_EQ(FamilyWriting(QStringLiteral("应答"), listFont),
            FamilyWriting(QStringLiteral("应答"), window->font()));

  // A send while it is shown lists at once; the button stays usable during the send.
  QTest::mouseClick(window->Button1, Qt::LeftButton);
  EXPECT_TRUE(window->BtnMonitor->isEnabled());
  ASSERT_TRUE(WaitFor([&] { return window->PanelMonitor->LineCount() == 5; }));
  ASSERT_TRUE(WaitForSendEnd(*window));

  QTest::mouseClick(window->BtnMonitor, Qt::LeftButton);
  EXPECT_FALSE(window->PanelMonitor->isVisible());
  EXPECT_EQ(window->size(), fixed);
  EXPECT_EQ(window->PanelMonitor->LineCount(), 5);  // hiding keeps the lines
}

TEST_F(MonitorTest, ClearEmptiesAndSaveWritesTheLinesAsUtf8) {
  Open(kPauseModel);
  SendContent();
  const QString listed = window->PanelMonitor->Text();
  ASSERT_FALSE(listed.isEmpty());

  TempFolder out;
  std::vector<std::string> asked;
  std::string answer;
  TSendMonitor::SetAskFileFunction([&](QWidget*) {
    asked.push_back(answer);
    return QString::fromStdString(answer);
  });
  // Cancelled: nothing written, nothing shown.
  answer = "";
  QTest::mouseClick(window->PanelMonitor->BtnMonitorSave, Qt::LeftButton);
  EXPECT_EQ(boxes.Count(), 0u);
  // Saved: the lines as UTF-8, one per line.
  answer = out.Path() + "/monitor.txt";
  QTest::mouseClick(window->PanelMonitor->BtnMonitorSave, Qt::LeftButton);
  std::ifstream saved(answer, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(saved)), {});
  EXPECT_EQ(bytes, (listed + "\n").toStdString());
  EXPECT_NE(bytes.find("\""
                       "\x2e"
                       "QA\xE6\xAC\xA2\xE8\xBF\x8E    \""),
            std::string::npos);  // 欢迎
  // A file that cannot be made: one box naming it; the list stays.
  answer = out.Path() + "/missing/monitor.txt";
  QTest::mouseClick(window->PanelMonitor->BtnMonitorSave, Qt::LeftButton);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_NE(boxes.Boxes()[0].Text.find(answer), std::string::npos) << boxes.Boxes()[0].Text;
  EXPECT_EQ(window->PanelMonitor->Text(), listed);
  EXPECT_EQ(asked.size(), 3u);

  QTest::mouseClick(window->PanelMonitor->BtnMonitorClear, Qt::LeftButton);
  EXPECT_EQ(window->PanelMonitor->LineCount(), 0);
  EXPECT_TRUE(window->PanelMonitor->Text().isEmpty());
  // The next send starts a new list.
  SendContent();
  EXPECT_EQ(window->PanelMonitor->LineCount(), 5);
}

// 25,000 writes recorded from another thread: the list keeps the newest 10,000 lines, whether the
// user-interface thread takes them as they come or only after all of them (then the recorder
// itself drops the oldest, and a note in front says how many lines were left out). "Save..."
// writes every line kept.
TEST_F(MonitorTest, KeepsTheLastTenThousandLines) {
  Open(kPauseModel);
  TSendMonitor& monitor = *window->PanelMonitor;
  constexpr int kRecords = 25000;
  TempFolder out;
  const std::string saved = out.Path() + "/monitor.txt";
  TSendMonitor::SetAskFileFunction([&](QWidget*) { return QString::fromStdString(saved); });
  for (const bool takeAsTheyCome : {true, false}) {
    SCOPED_TRACE(takeAsTheyCome ? "taken as they come" : "taken at the end");
    monitor.Clear();
    std::atomic<bool> done{false};
    std::thread sender([&] {
      for (int i = 0; i < kRecords; ++i) {
        monitor.Record({RecordClockMs(), false, std::to_string(i), 0});
        // A pause longer than the gap between two batches every 1000 records: the list takes
        // each thousand before the recorder is full.
        if (takeAsTheyCome && i % 1000 == 0)
          std::this_thread::sleep_for(std::chrono::milliseconds(TSendMonitor::kFlushGapMs + 10));
      }
      done = true;
    });
    if (takeAsTheyCome) {
      EXPECT_TRUE(WaitFor([&] { return done.load(); }, 60000));
    }
    sender.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(monitor.LineCount(), TSendMonitor::kMaxLines);
    const QStringList lines = monitor.Text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), TSendMonitor::kMaxLines);
    EXPECT_TRUE(lines.back().endsWith(QStringLiteral("\"24999\""))) << lines.back().toStdString();
    if (takeAsTheyCome) {
      EXPECT_TRUE(lines.front().endsWith(QStringLiteral("\"15000\"")))
          << lines.front().toStdString();
    } else {
      EXPECT_EQ(lines[0], QStringLiteral("(15001 lines left out: the window fell behind)"));
      EXPECT_TRUE(lines[1].endsWith(QStringLiteral("\"15001\""))) << lines[1].toStdString();
    }
    monitor.Save();
    std::ifstream file(saved, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    EXPECT_EQ(bytes, (lines.join(QLatin1Char('\n')) + "\n").toStdString());
  }
}

}  // namespace
