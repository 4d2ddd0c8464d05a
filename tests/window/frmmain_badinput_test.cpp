// The main window with model files and folders that are not what a model should be: none may
// crash or hang it, and each gives what the reads' defaults and the row rules say.
#include <sys/stat.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <random>

#include "app/startmessages.h"
#include "app/window/rowedit.h"
#include "app/window/textfit.h"
#include "serial/CPort.h"
#include "window_fixture.h"

using namespace windowtest;

namespace {

TEST(BadModels, BinaryGarbageIsAppliedThroughTheDefaults) {
  std::mt19937 random(7);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    std::string garbage(4096, '\0');
    for (char& c : garbage) c = static_cast<char>(random());
    WindowFolders folders;
    folders.WriteModel("garbage.ini", garbage);
    BoxRecorder boxes;
    Tmain w(folders.Options());
    ShowWindow(w);
    EXPECT_EQ(w.ComboBox2->count(), 1);  // it still counts as a model
    EXPECT_GE(w.rowcount(), 1);
    EXPECT_LE(w.rowcount(), 4);
    ASSERT_TRUE(ClickAndWait(w, w.BtnSend));  // no custom command: "Command is null!"
    EXPECT_EQ(boxes.Boxes().back(), (BoxRecorder::Box{"ERROR", "Command is null!"}));
  }
}

TEST(BadModels, LongValuesComeBackAtTheProfileLimit) {
  WindowFolders folders;
  const std::string long3000(3000, 'x');
  folders.WriteModel("long.ini", Model("Name=" + long3000 + "\nWidth=5000\nDefault1=" + long3000 +
                                       "\nAbout=" + long3000 + "\n"));
  BoxRecorder boxes;
  Tmain w(folders.Options());
  ShowWindow(w);
  EXPECT_EQ(FromQ(w.windowTitle()), std::string(2047, 'x'));
  EXPECT_EQ(w.Edit1->Bytes(), std::string(2047, 'x'));
  EXPECT_EQ(FromQ(w.Memo1->toPlainText()), std::string(2047, 'x'));
  EXPECT_EQ(FromQ(w.ComboBox2->itemText(0)), std::string(2047, 'x'));
}

struct WidthCase {
  const char* Width;
  int RowWidth;
  AnsiString Row1;  // after the cut
  int ByteLimit;    // what typing is held to (0: none)
};

TEST(BadModels, OddWidthsCutRowsAndLimitTyping) {
  const WidthCase cases[] = {
      {"0", 0, "", 0},
      {"-5", -5, "", 0},
      {"2000000000", 2000000000, "123456789", 2000000000},
      {"abc", 8, "12345678", 8},
      {"99999999999", 8, "12345678", 8},
  };
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.Width);
    WindowFolders folders;
    folders.WriteModel("m.ini", Model(std::string("Width=") + c.Width + "\nDefault1=123456789\n"));
    BoxRecorder boxes;
    Tmain w(folders.Options());
    ShowWindow(w);
    EXPECT_EQ(w.rowwidth(), c.RowWidth);
    EXPECT_EQ(w.Edit1->Bytes(), c.Row1);
    EXPECT_EQ(w.Edit1->ByteLimit(), c.RowWidth);
    w.Edit1->SetBytes("");
    w.Edit1->insert(QStringLiteral("0123456789"));
    const std::size_t expected = c.ByteLimit > 0 ? std::min<std::size_t>(10, c.ByteLimit) : 10;
    EXPECT_EQ(w.Edit1->Bytes().size(), expected);
  }
}

TEST(BadModels, AHugeWidthRefusesToSendTheRowInsteadOfBuildingGigabytes) {
  WindowFolders folders;
  folders.WriteModel("m.ini", Model("Width=2000000000\nBtnSndCmd=h1\n"));
  BoxRecorder boxes;
  Tmain w(folders.Options());
  ShowWindow(w);
  boxes.Clear();
  ASSERT_TRUE(ClickAndWait(w, w.Button1));
  EXPECT_EQ(boxes.Texts(), std::vector<AnsiString>{
                               "Row width 2000000000 is too large to send (at most 65535 bytes)"});
  EXPECT_TRUE(w.Button1->isEnabled());
}

TEST(BadModels, AFolderOfTenThousandFilesWithThreeModels) {
  WindowFolders folders;
  for (int i = 0; i < 9997; ++i) folders.Root.Write("models/f" + std::to_string(i) + ".txt", "x");
  folders.WriteModel("a.ini", Model("Name=A\n"));
  folders.WriteModel("b.INI", Model("Name=B\n"));
  folders.WriteModel("c.Ini", Model("Name=C\n"));
  BoxRecorder boxes;
  Tmain w(folders.Options());
  ShowWindow(w);
  std::vector<AnsiString> names;
  for (int i = 0; i < w.ComboBox2->count(); ++i) names.push_back(FromQ(w.ComboBox2->itemText(i)));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<AnsiString>{"A", "B", "C"}));
}

TEST(BadModels, AModelFolderThatIsAFileOrMissing) {
  for (const bool missing : {true, false}) {
    WindowFolders folders;
    TmainOptions options = folders.Options();
    options.ModelFolder = missing ? folders.Root.Path() + "/nowhere"
                                  : folders.Root.Write("plain-file", "not a folder");
    BoxRecorder boxes;
    Tmain w(options);
    ShowWindow(w);
    EXPECT_EQ(boxes.Boxes(),
              (std::vector<BoxRecorder::Box>{{"ERROR", "Configuration file not found!"}}));
  }
}

// Files named like models that cannot be read whole would apply as the defaults (or cut): they
// are left out of "Type:", and the status line names the first and counts the rest, once.
TEST(BadModels, ModelFilesThatCannotBeReadWholeAreLeftOutOfTypeWithOneNote) {
  WindowFolders folders;
  folders.WriteModel("good.ini", Model("name=Good"));
  std::filesystem::create_directories(folders.Models + "/folder.ini");  // not listed at all
  ASSERT_EQ(mkfifo((folders.Models + "/fifo.ini").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", folders.Models + "/zero.ini");
  std::filesystem::resize_file(folders.WriteModel("big.ini", Model("name=Big")), (16 << 20) + 1);
  BoxRecorder boxes;
  Tmain w(folders.Options());
  ShowWindow(w);
  ASSERT_EQ(w.ComboBox2->count(), 1);
  EXPECT_EQ(FromQ(w.ComboBox2->itemText(0)), "Good");
  EXPECT_TRUE(w.Label4->isVisible());
  const std::string note = w.Label4->toolTip().toStdString();  // the line may be broken
  EXPECT_EQ(note.rfind("Left out of Type: ", 0), 0u) << note;
  EXPECT_NE(note.find(" (and 2 more)"), std::string::npos) << note;
}

// A damaged catalogue: one box says so, and the window still comes up, untranslated.
TEST(BadCatalogue, ADamagedCatalogueIsReportedInOneBoxAndTheWindowStillShows) {
  TempFolder program;
  const std::string catalogue =
      program.Write("locale/zh_CN/LC_MESSAGES/default.mo", std::string(1000, '\x5a'));
  const char* lang = std::getenv("LANG");
  const std::string savedLang = lang ? lang : "";
  setenv("LANG", "zh_CN.UTF-8", 1);
  BoxRecorder boxes;
  const AnsiString problem = StartMessages(program.Path() + "/ledtest");
  windowservices::ReportCatalogueProblem(problem);
  {
    WindowFolders folders;
    folders.WriteModel("good.ini", Model("name=Good"));
    Tmain w(folders.Options());
    ShowWindow(w);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.ComboBox2->count(), 1);
  }
  StopMessages();
  if (lang) {
    setenv("LANG", savedLang.c_str(), 1);
  } else {
    unsetenv("LANG");
  }
  // The first box; the window's own (no port to open) come after it.
  const std::vector<BoxRecorder::Box> shown = boxes.Boxes();
  ASSERT_GE(shown.size(), 1u);
  EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                          [](const BoxRecorder::Box& box) {
                            return box.Text.find("catalogue") != AnsiString::npos;
                          }),
            1);
  EXPECT_EQ(shown[0].Text,
            "The message catalogue cannot be used; the texts stay untranslated.\n\n"
            "This file is not a valid GNU gettext mo file: " +
                catalogue);
}

}  // namespace

// Port names that are no name of a device: the longest text the box takes, and bytes that are
// not text. Each is refused with one message, the window keeps going and the rows stay.
TEST(BadPortNames, HugeAndNonTextNamesAreRefusedOnceAndTheRowsStay) {
  WindowFolders folders;
  folders.WriteModel("m.ini", Model("Width=8\nDefault1=keep\n"));
  BoxRecorder boxes;
  Tmain w(folders.Options());
  ASSERT_TRUE(ShowActive(w));
  w.Edit1->SetBytes("typed");
  const QString names[] = {
      QString(1 << 20, QLatin1Char('x')),         // the box holds at most 32767 characters
      QString(40000, QChar(0x4E2D)),              // 中, two GBK bytes each
      ToQ("\x80\xff\xfe\xa1\xa1/\x81"),           // not GBK: replacement characters
      QStringLiteral("/dev/\u00e9\u00ff\u0080"),  // characters GBK lacks: "?"
  };
  for (const QString& name : names) {
    SCOPED_TRACE(name.size());
    boxes.Clear();
    w.ComboBox1->setFocus(Qt::TabFocusReason);
    w.ComboBox1->setEditText(name);
    QTest::keyClick(w.ComboBox1, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_NE(boxes.Texts()[0].find(kPortError), std::string::npos);
    EXPECT_EQ(Text(w.Label2).rfind("port:", 0), 0u);
    // The port line shows a few lines of it at most, not hundreds over the window.
    EXPECT_LE(w.Label2->height(), kMostStatusLines * QFontMetrics(w.Label2->font()).lineSpacing());
    EXPECT_FALSE(w.wk_comm().Connected());
  }
  EXPECT_EQ(w.Edit1->Bytes(), "typed");
  // The window still sends: with no port open the write fails with its message.
  boxes.Clear();
  ASSERT_TRUE(ClickAndWait(w, w.Button1));
  EXPECT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(w.Edit1->Bytes(), "typed");
}
