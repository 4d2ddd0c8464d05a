// The window (offscreen) with network ports: names typed into "Ports:" reach a real ledsim behind
// Debian's ser2net over both kinds of port, byte for byte with their pauses; the list offers the
// network ports opened before with what each is; the port line says what a raw port cannot set; a
// server that goes away makes the port lost and its return opens it again; closing the window
// or Stop ends a connect that gets no answer; input during a lost port's reopen ends the attempt
// and is handled after it.
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <sstream>

#include "../tools/ser2netrig.h"
#include "serial/CPort.h"
#include "window_fixture.h"

using namespace windowtest;
using testtools::TSer2netRig;

namespace {

// The connects of this machine to a loopback port that wait for an answer (SYN_SENT in
// /proc/net/tcp).
int ConnectsWaitingFor(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);
  int count = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    const auto colon = remote.find(':');
    if (colon == std::string::npos) continue;
    if (std::stoi(remote.substr(colon + 1), nullptr, 16) == port && state == "02") ++count;
  }
  return count;
}

const std::string kFF16 = "ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff ff";

class NetworkWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    root.Write("models/m.ini",
               Model("Width=8\nBtnSndCmd=65,SLEEP(200),66\n",
                     "[PortsConfig]\nBaudRate=9600,19200\nByteSize=8\nStopBits=1\n"
                     "[CustomCmd]\nFF=255,255,255,255,255,255,255,255,255,255,255,255,255,255,"
                     "255,255\n"));
  }
  // ledsim behind ser2net; false when ser2net is not installed.
  bool StartRig() {
    if (testtools::Ser2netProgram().empty()) return false;
    const std::string folder = root.Sub("rig");
    rig = std::make_unique<TSer2netRig>(std::vector<std::string>{"XDG_RUNTIME_DIR=" + folder},
                                        folder);
    std::string why;
    EXPECT_TRUE(rig->Start(&why)) << why;
    return true;
  }
  void TearDown() override {
    window.reset();
    rig.reset();
  }

  TmainOptions Options() {
    TmainOptions options;
    options.ModelFolder = root.Sub("models");
    options.PortRoots = TPortRoots{root.Sub("sys"), root.Sub("ports")};  // no port of the machine
    options.RememberFile = root.Path() + "/ledtest.ini";
    return options;
  }
  void OpenWindow() {
    window = std::make_unique<Tmain>(Options());
    ASSERT_TRUE(ShowActive(*window));
  }
  // Types a port name into "Ports:" and ends the typing with Return.
  void TypePort(const std::string& name) {
    window->ComboBox1->setFocus(Qt::TabFocusReason);
    window->ComboBox1->lineEdit()->selectAll();
    QTest::keyClicks(window->ComboBox1, QString::fromStdString(name));
    QTest::keyClick(window->ComboBox1, Qt::Key_Return);
  }
  std::vector<std::string> Frames() { return TSer2netRig::Frames(rig->Sign().Output()); }
  bool WaitForFrames(std::size_t count) {
    return WaitFor([&] { return Frames().size() >= count; }, 8000);
  }

  TempFolder root;
  std::unique_ptr<TSer2netRig> rig;
  BoxRecorder boxes;
  std::unique_ptr<Tmain> window;
};

TEST_F(NetworkWindow, TypedNetworkPortsCarryTheSendsAndAreOfferedAgain) {
  if (!StartRig()) GTEST_SKIP() << "needs ser2net (Debian's ser2net)";
  OpenWindow();
  boxes.Clear();
  const std::string rfc = rig->Rfc2217Name();
  const std::string raw = rig->RawName();

  TypePort(rfc);
  ASSERT_EQ(Text(window->Label2), "Port:" + rfc + " opened") << boxes.Count();
  EXPECT_EQ(Text(window->LineSettings), "9600 8N1");
  ASSERT_TRUE(ClickAndWait(*window, window->Button1));
  ASSERT_TRUE(ClickAndWait(*window, window->BtnSend));  // the custom command: sixteen 0xFF
  ASSERT_TRUE(WaitForFrames(3));

  // Another name closes the port; ser2net gives the sign's line free a moment after.
  TypePort("tcp://127.0.0.1");
  ASSERT_TRUE(rig->WaitLineFree());
  boxes.Clear();
  TypePort(raw);
  ASSERT_EQ(Text(window->Label2), "Port:" + raw + " opened");
  EXPECT_EQ(Text(window->LineSettings), "raw TCP: the adapter's line settings");
  ASSERT_TRUE(ClickAndWait(*window, window->Button1));
  ASSERT_TRUE(WaitForFrames(5));
  EXPECT_EQ(boxes.Count(), 0u);

  const std::vector<std::string> frames = Frames();
  ASSERT_EQ(frames.size(), 5u);
  for (int i : {0, 3}) {
    EXPECT_EQ(TSer2netRig::Hex(frames[i]), "41");
    EXPECT_EQ(TSer2netRig::Hex(frames[i + 1]), "42");
    EXPECT_GE(TSer2netRig::GapMs(frames[i + 1]), 200.0);
  }
  EXPECT_EQ(TSer2netRig::Hex(frames[2]), kFF16);

  // The list offers both, the latest first, each saying what it is; so does the next window.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    QComboBox* list = window->ComboBox1;
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(FromQ(list->itemText(0)), raw);
    EXPECT_EQ(FromQ(list->itemText(1)), rfc);
    const std::string address = raw.substr(6);
    EXPECT_EQ(FromQ(list->itemData(0, Qt::ToolTipRole).toString()),
              "network port: raw bytes over TCP to " + address);
    EXPECT_EQ(FromQ(list->itemData(1, Qt::ToolTipRole).toString()),
              "network port: RFC 2217 at " + rfc.substr(10) + ", the line settings set from here");
    window.reset();
    ASSERT_TRUE(rig->WaitLineFree());
    OpenWindow();
    // The remembered port opens again at the start.
    EXPECT_EQ(Text(window->Label2), "Port:" + raw + " opened");
  }
}

TEST_F(NetworkWindow, AServerThatGoesAwayMakesThePortLostAndItsReturnOpensItAgain) {
  if (!StartRig()) GTEST_SKIP() << "needs ser2net (Debian's ser2net)";
  OpenWindow();
  const std::string rfc = rig->Rfc2217Name();
  TypePort(rfc);
  ASSERT_EQ(Text(window->Label2), "Port:" + rfc + " opened");
  rig->StopServer(SIGKILL);
  ASSERT_TRUE(WaitFor([&] { return Text(window->Label2) == "Port:" + rfc + " lost"; }, 5000))
      << Text(window->Label2);
  std::string why;
  ASSERT_TRUE(rig->StartServer(&why)) << why;
  ASSERT_TRUE(WaitFor([&] { return Text(window->Label2) == "Port:" + rfc + " opened"; }, 8000))
      << Text(window->Label2);
  boxes.Clear();
  ASSERT_TRUE(ClickAndWait(*window, window->Button1));
  ASSERT_TRUE(WaitForFrames(2));
  EXPECT_EQ(TSer2netRig::Hex(Frames()[0]), "41");
  EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(NetworkWindow, ClosingTheWindowEndsAConnectThatGetsNoAnswer) {
  OpenWindow();
  testtools::TSilentServer server(false);
  server.FillBacklog();
  boxes.Clear();
  QTimer::singleShot(300, window.get(), [this] { window->close(); });
  const auto start = std::chrono::steady_clock::now();
  TypePort("rfc2217://127.0.0.1:" + std::to_string(server.Port()));
  // The connect ended at the close, long before its 5 seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
  EXPECT_TRUE(WaitFor([&] { return !window->isVisible(); }, 2000));
}

TEST_F(NetworkWindow, StopEndsAConnectThatGetsNoAnswerAndGivesTheControlsBack) {
  OpenWindow();
  testtools::TSilentServer server(false);
  server.FillBacklog();
  boxes.Clear();
  const std::vector<QWidget*> controls = {window->ComboBox1, window->ComboBox2, window->ComboBox5,
                                          window->Button1,   window->Button3,   window->BtnSend};
  std::vector<bool> before;
  before.reserve(controls.size());
  for (QWidget* control : controls) before.push_back(control->isEnabled());
  const QString caption = window->Button2->text();
  bool stopOffered = false;
  bool othersWaited = true;
  std::chrono::steady_clock::time_point clicked;
  QTimer::singleShot(300, window.get(), [&] {
    stopOffered = window->Button2->isEnabled() && Text(window->Button2) == kStopCaption;
    for (QWidget* control : controls) othersWaited = othersWaited && !control->isEnabled();
    clicked = std::chrono::steady_clock::now();
    QTest::mouseClick(window->Button2, Qt::LeftButton);
  });
  const std::string name = "rfc2217://127.0.0.1:" + std::to_string(server.Port());
  TypePort(name);
  const auto stopTook = std::chrono::steady_clock::now() - clicked;
  std::printf("Stop to the open's end: %lld ms\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(stopTook).count()));
  EXPECT_TRUE(stopOffered);
  EXPECT_TRUE(othersWaited);
  EXPECT_LT(stopTook, std::chrono::milliseconds(500));
  EXPECT_EQ(Text(window->Label2), "port:" + name + " open stopped");
  EXPECT_EQ(boxes.Count(), 0u);  // a stop is no error
  for (std::size_t i = 0; i < controls.size(); ++i) {
    EXPECT_EQ(controls[i]->isEnabled(), before[i]) << controls[i]->objectName().toStdString();
  }
  EXPECT_EQ(window->Button2->text(), caption);
  // The controls work again: another typed port opens.
  testtools::TSilentServer accepting(true);
  const std::string raw = "tcp://127.0.0.1:" + std::to_string(accepting.Port());
  TypePort(raw);
  EXPECT_EQ(Text(window->Label2), "Port:" + raw + " opened");
}

TEST_F(NetworkWindow, AClickDuringALostPortsReopenEndsTheAttemptAndIsHandledAfterIt) {
  OpenWindow();
  testtools::TSilentServer server(true);
  const std::string raw = "tcp://127.0.0.1:" + std::to_string(server.Port());
  TypePort(raw);
  ASSERT_EQ(Text(window->Label2), "Port:" + raw + " opened");
  server.StopAccepting();  // the connection ends; the reopen's connects get no answer
  const int fillers = ConnectsWaitingFor(server.Port());
  // At the first reopen attempt seen waiting, "Monitor" is clicked; the click must land once the
  // attempt has ended (its connect gone), and soon.
  int waitingAtClick = -1;
  int waitingAtHandling = -1;
  std::chrono::steady_clock::time_point clicked;
  std::chrono::steady_clock::time_point handled;
  QObject::connect(window->BtnMonitor, &QPushButton::toggled, window.get(), [&] {
    handled = std::chrono::steady_clock::now();
    waitingAtHandling = ConnectsWaitingFor(server.Port());
  });
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, window.get(), [&] {
    if (waitingAtClick >= 0 || Text(window->Label2) != "Port:" + raw + " lost") return;
    const int waiting = ConnectsWaitingFor(server.Port());
    if (waiting <= fillers) return;
    waitingAtClick = waiting;
    clicked = std::chrono::steady_clock::now();
    QTest::mouseClick(window->BtnMonitor, Qt::LeftButton);
  });
  watch.start(20);
  ASSERT_TRUE(WaitFor([&] { return waitingAtHandling >= 0; }, 15000)) << Text(window->Label2);
  watch.stop();
  const auto took = handled - clicked;
  std::printf(
      "click during a reopen to its handling: %lld ms\n",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  EXPECT_EQ(waitingAtClick, fillers + 1);
  EXPECT_EQ(waitingAtHandling, fillers);
  EXPECT_LT(took, std::chrono::milliseconds(500));
  EXPECT_TRUE(window->BtnMonitor->isChecked());
  EXPECT_EQ(Text(window->Label2), "Port:" + raw + " lost");
}

}  // namespace
