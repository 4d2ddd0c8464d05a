// The "Ports:" list follows the system while the window runs: links of the virtual ports folder
// and (through an injected monitor standing in for udev's) devices of the tty class coming and
// going, without touching the shown entry or the open port.
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <filesystem>

#include "app/virtuallinks.h"
#include "serial/CPort.h"
#include "tests/doubles/injecteddevicemonitor.h"
#include "window_fixture.h"

namespace {

using windowtest::TestPty;
using windowtest::Text;
using windowtest::WindowFolders;

std::vector<std::string> Entries(const QComboBox* combo) {
  std::vector<std::string> entries;
  for (int i = 0; i < combo->count(); ++i) entries.push_back(FromQ(combo->itemText(i)));
  return entries;
}

// Waits (running the event loop) until the list holds exactly want; the list must follow within a
// second.
::testing::AssertionResult ListBecomes(const QComboBox* combo,
                                       const std::vector<std::string>& want) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 1000) {
    if (Entries(combo) == want) return ::testing::AssertionSuccess();
    QTest::qWait(10);
  }
  std::string got;
  for (const auto& entry : Entries(combo)) got += " '" + entry + "'";
  return ::testing::AssertionFailure() << "list is" << got;
}

const std::string kModel = windowtest::Model("Name=M\nBaudRate=9600\nByteSize=8\nStopBits=1\n");

TEST(PortHotPlug, VirtualPortsComeAndGoWhileTheShownEntryAndTheOpenPortStay) {
  WindowFolders folders;
  folders.WriteModel("m.ini", kModel);
  TestPty first(folders.Ports, "b-first");
  ASSERT_TRUE(first.Ok());
  Tmain w(folders.Options());
  windowtest::ShowWindow(w);
  ASSERT_EQ(Entries(w.ComboBox1), std::vector<std::string>{first.Link()});
  ASSERT_TRUE(w.wk_comm().Connected());

  {
    TestPty before(folders.Ports, "a-before");
    TestPty after(folders.Ports, "c-after");
    EXPECT_TRUE(ListBecomes(w.ComboBox1, {before.Link(), first.Link(), after.Link()}));
    EXPECT_EQ(FromQ(w.ComboBox1->currentText()), first.Link());
    EXPECT_EQ(w.ComboBox1->currentIndex(), 1);
    // A hand-made link says what it is.
    EXPECT_TRUE(w.ComboBox1->itemData(0, Qt::ToolTipRole).toString().contains("virtual port"));
  }
  EXPECT_TRUE(ListBecomes(w.ComboBox1, {first.Link()}));
  EXPECT_EQ(FromQ(w.ComboBox1->currentText()), first.Link());
  EXPECT_TRUE(w.wk_comm().Connected());
  EXPECT_EQ(w.wk_comm().Port(), first.Link());

  // The shown port goes: its name stays shown (nothing else is opened), the list says none.
  first.Vanish();
  EXPECT_TRUE(ListBecomes(w.ComboBox1, {"\xce\xde"}));
  EXPECT_EQ(FromQ(w.ComboBox1->currentText()), first.Link());
  EXPECT_EQ(w.wk_comm().Port(), first.Link());
}

TEST(PortHotPlug, ATypedNameStaysAsTypedWhenTheListChanges) {
  WindowFolders folders;
  folders.WriteModel("m.ini", kModel);
  Tmain w(folders.Options());
  windowtest::ShowWindow(w);
  {
    const QSignalBlocker block(w.ComboBox1);
    const QSignalBlocker blockEdit(w.ComboBox1->lineEdit());
    w.ComboBox1->lineEdit()->setText("/dev/ttyX");
    w.ComboBox1->lineEdit()->setCursorPosition(6);
  }
  TestPty pty(folders.Ports, "sim");
  EXPECT_TRUE(ListBecomes(w.ComboBox1, {pty.Link()}));
  EXPECT_EQ(FromQ(w.ComboBox1->currentText()), "/dev/ttyX");
  EXPECT_EQ(w.ComboBox1->lineEdit()->cursorPosition(), 6);
}

TEST(PortHotPlug, AVirtualDisplaysLinkIsListedWhileItsLockIsHeld) {
  WindowFolders folders;
  folders.WriteModel("m.ini", kModel);
  Tmain w(folders.Options());
  windowtest::ShowWindow(w);
  const std::string link = folders.Ports + "/display";
  auto lock = std::make_unique<TLinkLock>();
  ASSERT_EQ(lock->Take(link), TLinkLock::TResult::Taken);
  std::filesystem::create_symlink("/dev/null", link);
  EXPECT_TRUE(ListBecomes(w.ComboBox1, {link}));
  EXPECT_EQ(w.ComboBox1->itemData(0, Qt::ToolTipRole).toString(), "virtual display");
  // Its program ends without removing the link (as after kill -9): the lock is free, the link
  // is stale and leaves the list.
  std::filesystem::copy_file(LinkLockPath(link), LinkLockPath(link) + ".keep");
  lock.reset();
  std::filesystem::rename(LinkLockPath(link) + ".keep", LinkLockPath(link));
  EXPECT_TRUE(ListBecomes(w.ComboBox1, {"\xce\xde"}));
}

// The ports folder is checked again at every change, as at start: made writable by others, or
// swapped for a link, it is no longer trusted: its links leave the list and the step line says
// why; safe again, they come back.
TEST(PortHotPlug, APortsFolderThatBecomesUnsafeIsNoLongerListed) {
  namespace fs = std::filesystem;
  WindowFolders folders;
  folders.WriteModel("m.ini", kModel);
  fs::permissions(folders.Ports, fs::perms(0700));
  TestPty pty(folders.Ports, "sign");
  ASSERT_TRUE(pty.Ok());
  Tmain w(folders.Options());
  windowtest::ShowWindow(w);
  ASSERT_EQ(Entries(w.ComboBox1), std::vector<std::string>{pty.Link()});

  for (const fs::perms mode : {fs::perms(0702), fs::perms(0720)}) {
    fs::permissions(folders.Ports, mode);
    EXPECT_TRUE(ListBecomes(w.ComboBox1, {"\xce\xde"})) << static_cast<int>(mode);
    EXPECT_TRUE(w.Label4->isVisible());
    EXPECT_NE(Text(w.Label4).find("writable by group or others"), std::string::npos)
        << Text(w.Label4);
    fs::permissions(folders.Ports, fs::perms(0700));
    EXPECT_TRUE(ListBecomes(w.ComboBox1, {pty.Link()}));
  }

  // Swapped for a link to a folder of the same links.
  const std::string moved = folders.Ports + ".moved";
  fs::rename(folders.Ports, moved);
  fs::create_directory_symlink(moved, folders.Ports);
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 3000 && Entries(w.ComboBox1) != std::vector<std::string>{"\xce\xde"})
    QTest::qWait(20);
  EXPECT_EQ(Entries(w.ComboBox1), std::vector<std::string>{"\xce\xde"});
  EXPECT_NE(Text(w.Label4).find("is not a folder"), std::string::npos) << Text(w.Label4);
  fs::remove(folders.Ports);
  fs::rename(moved, folders.Ports);
}

TEST(PortHotPlug, DeviceEventsReadTheTtyClassAgainAndAStormCostsNoHang) {
  WindowFolders folders;
  folders.WriteModel("m.ini", kModel);
  auto monitor = std::make_shared<devicewatch::TInjectedDeviceMonitor>();
  TmainOptions options = folders.Options();
  options.DeviceMonitor = monitor;
  Tmain w(options);
  windowtest::ShowWindow(w);
  ASSERT_EQ(Entries(w.ComboBox1), std::vector<std::string>{"\xce\xde"});

  const auto plug = [&](const std::string& name, bool in) {
    const std::filesystem::path device = std::filesystem::path(folders.Sys) / name;
    if (in) {
      std::filesystem::create_directories(device / "device" / "driver");
    } else {
      std::filesystem::remove_all(device);
    }
    monitor->Inject({in ? "add" : "remove", "tty", name});
  };
  plug("ttyUSB0", true);
  EXPECT_TRUE(ListBecomes(w.ComboBox1, {"/dev/ttyUSB0"}));
  plug("ttyACM0", true);
  EXPECT_TRUE(ListBecomes(w.ComboBox1, {"/dev/ttyACM0", "/dev/ttyUSB0"}));
  plug("ttyUSB0", false);
  EXPECT_TRUE(ListBecomes(w.ComboBox1, {"/dev/ttyACM0"}));

  // Hundreds of events at once (a hub of adapters plugged in and out): the list ends as the
  // devices are, and the window keeps answering meanwhile.
  for (int round = 0; round < 300; ++round)
    plug("ttyUSB" + std::to_string(round % 7), round % 2 == 0);
  for (int i = 0; i < 7; ++i) plug("ttyUSB" + std::to_string(i), i < 3);
  EXPECT_TRUE(
      ListBecomes(w.ComboBox1, {"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2"}));
  EXPECT_EQ(FromQ(w.ComboBox1->currentText()), "\xce\xde");
}

}  // namespace
