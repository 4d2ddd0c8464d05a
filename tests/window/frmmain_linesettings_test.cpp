// The port line tells the truth about the line settings: a value the lists offer but the port
// cannot take is refused with the value and the reason, the port keeps its settings and the line
// says so; the settings of a model switch reach the device as one change.
#include <QComboBox>

#include "app/window/comboitems.h"
#include "serial/CPort.h"
#include "tests/doubles/fakeplatform.h"
#include "window_fixture.h"

using namespace windowtest;

namespace {

const char kGood[] =
    "[BasicParameters]\nName=Good\nBtnSndCmd=65\n"
    "[PortsConfig]\nBaudRate=9600\nByteSize=8\nStopBits=1\n";

struct LineTest : ::testing::Test {
  WindowFolders folders;
  BoxRecorder boxes;
  std::unique_ptr<TestPty> pty = std::make_unique<TestPty>(folders.Ports, "sign");

  static void SelectModel(Tmain& w, const char* name) {
    w.ComboBox2->setCurrentIndex(w.ComboBox2->findText(QString::fromLatin1(name)));
  }
  static std::vector<AnsiString> Shown(const Tmain& w) {
    return {ComboText(w.ComboBox5), ComboText(w.ComboBox4), ComboText(w.ComboBox7)};
  }
};

// Each list holds a good first entry and one the port cannot take; picking the bad one is refused.
TEST_F(LineTest, ARefusedValueIsNamedWithItsReasonAndThePortKeepsItsSettings) {
  const struct {
    const char* Lists;
    QComboBox* Tmain::*List;
    const char* Value;
    const char* Reason;  // a part of the message
  } cases[] = {
      {"BaudRate=9600,0\n", &Tmain::ComboBox5, "0", "BaudRate"},
      {"BaudRate=9600,-5\n", &Tmain::ComboBox5, "-5", "BaudRate"},
      {"BaudRate=9600,2147483648\n", &Tmain::ComboBox5, "2147483648", "2147483647"},
      {"BaudRate=9600,abc\n", &Tmain::ComboBox5, "abc", "not a number"},
      {"BaudRate=9600,96.5\n", &Tmain::ComboBox5, "96.5", "whole number"},
      {"BaudRate=9600\nByteSize=8\nStopBits=1,1.5\n", &Tmain::ComboBox7, "1.5", "5 data bits"},
  };
  folders.WriteModel("a-good.ini", kGood);
  int index = 0;
  for (const auto& c : cases) {
    const std::string name = "Bad" + std::to_string(index++);
    folders.WriteModel("b-" + name + ".ini", "[BasicParameters]\nName=" + name +
                                                 "\nBtnSndCmd=66\n[PortsConfig]\n" + c.Lists);
  }
  ASSERT_TRUE(pty->Ok());
  Tmain w(folders.Options());
  ShowWindow(w);
  index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Lists);
    const std::string name = "Bad" + std::to_string(index++);
    SelectModel(w, "Good");
    SelectModel(w, name.c_str());
    ASSERT_EQ(Text(w.Label2), "Port:" + pty->Link() + " opened");
    const std::vector<AnsiString> before = Shown(w);
    boxes.Clear();
    QComboBox* list = w.*c.List;
    list->setCurrentIndex(1);
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Title, "ERROR");
    EXPECT_NE(shown[0].Text.find(c.Value), AnsiString::npos) << shown[0].Text;
    EXPECT_NE(shown[0].Text.find(c.Reason), AnsiString::npos) << shown[0].Text;
    // The port is open with the settings it had, the lists show them, and the line says so.
    EXPECT_TRUE(w.wk_comm().Connected());
    EXPECT_EQ(Text(w.Label2), "Port:" + pty->Link() + " opened");
    EXPECT_EQ(Text(w.LineSettings), "9600 8N1");
    EXPECT_EQ(Shown(w), before);
    EXPECT_EQ(w.wk_comm().BaudRate(), br9600);
    EXPECT_EQ(w.wk_comm().StopBits(), sbOneStopBit);
    boxes.Clear();
    ASSERT_TRUE(ClickAndWait(w, w.Button1));
    EXPECT_EQ(pty->ReadUntilIdle(), "B");
    EXPECT_EQ(boxes.Count(), 0u);
  }
}

// From one good record to another through settings that alone would be refused: 5 data bits with
// 1.5 stop bits, then 8 data bits with 1 stop bit (8 with 1.5 on the way would be refused).
TEST_F(LineTest, AModelSwitchAppliesTheLineSettingsAsOneChange) {
  folders.WriteModel("a.ini",
                     "[BasicParameters]\nName=Five\n"
                     "[PortsConfig]\nBaudRate=4800\nByteSize=5\nStopBits=1.5\n");
  folders.WriteModel("b.ini", kGood);
  ASSERT_TRUE(pty->Ok());
  Tmain w(folders.Options());
  ShowWindow(w);
  for (const char* model : {"Five", "Good", "Five", "Good"}) {
    SCOPED_TRACE(model);
    boxes.Clear();
    SelectModel(w, model);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(Text(w.Label2), "Port:" + pty->Link() + " opened");
    EXPECT_EQ(Text(w.LineSettings), model == std::string("Five") ? "4800 5N1.5" : "9600 8N1");
  }
}

// A model's DTR= and RTS= hold the lines at their levels from the open on, and a model without
// them leaves both low; each model switch sends the levels with the line settings as one record.
// A level other than 0 or 1 is refused like any other setting: nothing reaches the device.
TEST_F(LineTest, TheModelsModemLineLevelsReachTheDeviceWithItsSettings) {
  serial::FakePlatform fake;
  const std::string line = "[PortsConfig]\nBaudRate=9600\nByteSize=8\nStopBits=1\n";
  folders.WriteModel("a.ini", kGood);
  folders.WriteModel("b.ini", "[BasicParameters]\nName=Held\n" + line + "DTR=1\nRTS=1\n");
  folders.WriteModel("c.ini", "[BasicParameters]\nName=RtsOnly\n" + line + "RTS=1\n");
  folders.WriteModel("d.ini", "[BasicParameters]\nName=Bad\n" + line + "DTR=2\n");
  TmainOptions options = folders.Options();
  options.Platform = &fake;
  Tmain w(options);
  ShowWindow(w);
  const auto records = [&] {
    std::vector<std::pair<int, int>> levels;  // DTR, RTS of each record: 0 low, 1 high
    for (const serial::FakeCall& call : fake.Calls()) {
      if (call.Name == "SetLineSettings")
        levels.emplace_back(call.Dcb.fDtrControl, call.Dcb.fRtsControl);
    }
    return levels;
  };
  const struct {
    const char* Model;
    std::pair<int, int> Levels;
  } steps[] = {{"Held", {1, 1}}, {"RtsOnly", {0, 1}}, {"Good", {0, 0}}, {"Held", {1, 1}}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.Model);
    boxes.Clear();
    fake.ClearCalls();
    SelectModel(w, step.Model);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(Text(w.LineSettings), "9600 8N1");
    const auto sent = records();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), step.Levels);
  }
  boxes.Clear();
  fake.ClearCalls();
  SelectModel(w, "Bad");
  EXPECT_EQ(boxes.Boxes(), (std::vector<BoxRecorder::Box>{
                               {"ERROR", "Config error!\nDTR 2 is not 0 (low) or 1 (high)"}}));
  EXPECT_TRUE(records().empty());
  EXPECT_TRUE(w.wk_comm().Connected());
  EXPECT_EQ(w.wk_comm().FlowControl().ControlDTR(), dtrEnable);
}

// A device that refuses a record the checks let through (a UART without that speed): the port
// keeps its settings, and the message names the settings and the system's reason.
TEST_F(LineTest, SettingsTheDeviceRefusesLeaveThePortAsItWas) {
  serial::FakePlatform fake;
  folders.WriteModel("m.ini",
                     "[BasicParameters]\nName=Fast\n"
                     "[PortsConfig]\nBaudRate=9600,4000000\nByteSize=8\nStopBits=1\n");
  TmainOptions options = folders.Options();
  options.Platform = &fake;
  Tmain w(options);
  ShowWindow(w);
  ASSERT_EQ(Text(w.LineSettings), "9600 8N1");
  boxes.Clear();
  fake.FailNext("SetLineSettings", EINVAL);
  w.ComboBox5->setCurrentIndex(1);
  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].Text.find("4000000 8N1"), AnsiString::npos) << shown[0].Text;
  EXPECT_NE(shown[0].Text.find("Invalid argument"), AnsiString::npos) << shown[0].Text;
  EXPECT_TRUE(w.wk_comm().Connected());
  EXPECT_EQ(Text(w.Label2), "Port:" + pty->Link() + " opened");
  EXPECT_EQ(Text(w.LineSettings), "9600 8N1");
  EXPECT_EQ(ComboText(w.ComboBox5), "9600");
  EXPECT_EQ(w.wk_comm().BaudRate(), br9600);
  // Taken when the device takes it.
  w.ComboBox5->setCurrentIndex(1);
  EXPECT_EQ(Text(w.LineSettings), "4000000 8N1");
}

}  // namespace
