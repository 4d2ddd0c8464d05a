// The window (offscreen) with network ports: names typed into "Ports:" reach a real ledsim behind
// Debian's ser2net over both kinds of port, byte for byte with their pauses; the list offers the
// network ports opened before with what each is; the port line says what a raw port cannot set; a
// server that goes away makes the port lost and its return opens it again; closing the window
// ends a connect that gets no answer.
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <chrono>

#include "../tools/ser2netrig.h"
#include "serial/CPort.h"
#include "window_fixture.h"

using namespace windowtest;
using testtools::TSer2netRig;

namespace {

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

}  // namespace
