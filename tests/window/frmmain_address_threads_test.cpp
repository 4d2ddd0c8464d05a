// The window's address box and the brace fields of its sends: the model's Address= fills the box,
// the frame a send writes carries the box's address with its length and CRC computed, a command
// error shows its reason in the monitor and writes nothing, and an edited address comes back at
// the next start for the same model.
#include <QComboBox>
#include <QLineEdit>

#include "app/window/sendmonitor.h"
#include "window_fixture.h"

using namespace windowtest;

namespace {

// STX, address, 2-byte LE length of "QA" + row 1, CRC-16/MODBUS (low byte first), ETX.
const std::string kFramed = Model(
    "Name=Framed\nWidth=8\nRows=1\nDefault1=HELLO\nAddress=5\n"
    "BtnSndCmd=2,{BEGIN:c},{ADDR},{LEN16:LE:d},{BEGIN:d},'Q','A',h1,{END:d},{END:c},"
    "{CRC16/MODBUS:LE:c},3\n",
    "[CustomCmd]\nBad=1,{LEN8:x}\n");
const std::string kOther = Model("Name=Other\nAddress=0x20\nBtnSndCmd=1\n");

const std::string kFrameTo5("\x02\x05\x0a\x00QAHELLO   \x78\xb7\x03", 17);
const std::string kFrameTo26("\x02\x1a\x0a\x00QAHELLO   \x52\x28\x03", 17);

class AddressTest : public ::testing::Test {
 protected:
  void Open() {
    window = std::make_unique<Tmain>(Options());
    ShowWindowUnpainted(*window);
  }
  TmainOptions Options() const {
    TmainOptions options = folders.Options();
    options.RememberFile = folders.Root.Path() + "/config/ledtest/ledtest.ini";
    return options;
  }
  void SelectModel(const char* name) const {
    window->ComboBox2->setCurrentIndex(window->ComboBox2->findText(QString::fromLatin1(name)));
  }
  std::string LastMonitorLine() const {
    const QStringList lines = window->PanelMonitor->Text().split(QLatin1Char('\n'));
    return lines.isEmpty() ? std::string() : FromQ(lines.back());
  }

  WindowFolders folders;
  BoxRecorder boxes;
  std::string framed = folders.WriteModel("a-framed.ini", kFramed);
  std::string other = folders.WriteModel("b-other.ini", kOther);
  TestPty pty{folders.Ports, "sign"};
  std::unique_ptr<Tmain> window;
};

TEST_F(AddressTest, TheFrameCarriesTheBoxsAddressAndABadOneIsRefusedWithItsReason) {
  ASSERT_TRUE(pty.Ok());
  Open();
  SelectModel("Framed");
  EXPECT_EQ(FromQ(window->EditAddress->text()), "5");
  ASSERT_TRUE(ClickAndWait(*window, window->Button1));
  EXPECT_EQ(pty.ReadUntilIdle(), kFrameTo5);

  window->EditAddress->setText(QStringLiteral("0x1A"));
  ASSERT_TRUE(ClickAndWait(*window, window->Button1));
  EXPECT_EQ(pty.ReadUntilIdle(), kFrameTo26);
  QCoreApplication::processEvents();
  // The monitor lists the computed bytes like typed ones.
  EXPECT_NE(window->PanelMonitor->Text().toStdString().find(
                "write: 02 1a 0a 00 51 41 48 45 4c 4c 4f 20 20 20 52 28 03"),
            std::string::npos);

  window->EditAddress->setText(QStringLiteral("300"));
  ASSERT_TRUE(ClickAndWait(*window, window->Button1));
  EXPECT_EQ(pty.ReadUntilIdle(), "");
  EXPECT_EQ(boxes.Texts(), std::vector<AnsiString>{"Command is error!"});
  QCoreApplication::processEvents();
  const std::string line = LastMonitorLine();
  EXPECT_NE(line.find(" error: {ADDR} at column 13: the display's address '300' is not a number "
                      "from 0 to 255"),
            std::string::npos)
      << line;
}

TEST_F(AddressTest, AFieldErrorOfACustomCommandWritesNothingAndIsExplainedInTheMonitor) {
  ASSERT_TRUE(pty.Ok());
  Open();
  SelectModel("Framed");
  ASSERT_EQ(window->ComboBox3->count(), 1);
  ASSERT_TRUE(ClickAndWait(*window, window->BtnSend));
  EXPECT_EQ(pty.ReadUntilIdle(), "");
  EXPECT_EQ(boxes.Texts(), std::vector<AnsiString>{"Command is error!"});
  QCoreApplication::processEvents();
  const std::string line = LastMonitorLine();
  EXPECT_NE(line.find(" error: {LEN8:x} at column 3: span X is not begun in this write"),
            std::string::npos)
      << line;
  // Nothing was written, so the reason is the monitor's only line.
  EXPECT_EQ(window->PanelMonitor->LineCount(), 1);
}

TEST_F(AddressTest, AnEditedAddressComesBackForItsModelAndAnotherModelBringsItsOwn) {
  ASSERT_TRUE(pty.Ok());
  Open();
  SelectModel("Framed");
  window->EditAddress->setText(QStringLiteral("9"));
  emit window->EditAddress->editingFinished();
  window.reset();

  Open();
  EXPECT_EQ(FromQ(window->ComboBox2->currentText()), "Framed");
  EXPECT_EQ(FromQ(window->EditAddress->text()), "9");
  SelectModel("Other");
  EXPECT_EQ(FromQ(window->EditAddress->text()), "32");
  SelectModel("Framed");
  EXPECT_EQ(FromQ(window->EditAddress->text()), "5");  // a new selection reads the model again
  EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace
