// The main window offscreen, without a port and without the demonstration worker: the layout, the
// models, the keyboard, closing, the send buttons' checks and the general error display.
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>

#include "app/window/errordisplay.h"
#include "app/window/rowedit.h"
#include "app/window/sendmonitor.h"
#include "serial/CPort.h"
#include "support/exceptions.h"
#include "window_fixture.h"

using namespace windowtest;

namespace {

const char kOneRow[] =
    "[BasicParameters]\nName=Seven segment\nWidth=8\nRows=1\nDefault1=123\nAbout=One row\n";

const char kFourRows[] =
    "[BasicParameters]\nName=Sign\nWidth=16\nRows=4\nDefault1=a\nDefault2=b\nDefault3=c\n"
    "Default4=d\n[CustomCmd]\nClear=27,67\nTest=27,84\n";

struct Placement {
  const char* Name;
  const char* Parent;
  int Left, Top, Width, Height;  // -1: not fixed (the layout's, or moved as the captions need)
  const char* Caption;           // nullptr: none checked
};

// The window's fixed layout after the first showing with a one-row model.
const Placement kPlacements[] = {
    {"Panel2", "main", 0, 0, 754, 90, nullptr},
    {"Panel1", "main", 0, 90, 754, 243, nullptr},
    {"Edit1", "Panel2", 32, 8, 705, 70, nullptr},
    {"Edit2", "Panel2", 32, 78, 705, 70, nullptr},
    {"Edit3", "Panel2", 32, 148, 705, 70, nullptr},
    {"Edit4", "Panel2", 32, 218, 705, 70, nullptr},
    {"Label2", "Panel1", 40, 8, -1, -1, nullptr},
    {"Label4", "Panel1", 40, 24, -1, -1, "Label4"},
    {"Button1", "Panel1", 277, 8, 120, 35, "Send Content"},
    {"Button2", "Panel1", 429, 8, 120, 35, "Auto Demo"},
    {"Button3", "Panel1", 581, 8, 120, 35, "Close"},
    {"Label3", "Panel1", 31, 56, -1, -1, "Command:"},
    // The command list gives up room to "Monitor" after "Send"; the three end where "Send" ends in
    // the fixed layout (checked below).
    {"ComboBox3", "Panel1", 95, 52, -1, -1, nullptr},
    {"BtnSend", "Panel1", -1, 50, 51, 25, "Send"},
    {"BtnMonitor", "Panel1", -1, 50, -1, 25, "Monitor"},
    {"GroupBox1", "Panel1", 13, 84, 391, 150, "PortsConfig"},
    {"Label25", "GroupBox1", 27, 34, -1, -1, "Type:"},
    {"ComboBox2", "GroupBox1", 73, 30, 297, -1, nullptr},
    {"Label1", "GroupBox1", 30, 68, -1, -1, "Ports:"},
    {"ComboBox1", "GroupBox1", 73, 64, 297, -1, nullptr},
    {"Label22", "GroupBox1", 14, 108, -1, -1, "BaudRate:"},
    {"ComboBox5", "GroupBox1", 74, 104, 64, -1, nullptr},
    {"Label23", "GroupBox1", 148, 108, -1, -1, "DataBits:"},
    {"ComboBox4", "GroupBox1", -1, 104, 57, -1, nullptr},
    {"Label27", "GroupBox1", -1, 108, -1, -1, "StopBtis:"},
    {"ComboBox7", "GroupBox1", -1, 104, 57, -1, nullptr},
    {"GroupBox2", "Panel1", 436, 84, 281, 150, "\xBC\xF2\xBD\xE9"},  // 简介
    {"Memo1", "GroupBox2", 6, 20, 267, 117, nullptr},
};

AnsiString CaptionOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return FromQ(label->text());
  if (auto* button = qobject_cast<QPushButton*>(widget)) return FromQ(button->text());
  if (auto* box = qobject_cast<QGroupBox*>(widget)) return FromQ(box->title());
  return "";
}

std::vector<AnsiString> Items(const QComboBox* combo) {
  std::vector<AnsiString> items;
  for (int i = 0; i < combo->count(); ++i) items.push_back(FromQ(combo->itemText(i)));
  return items;
}

// Types text as key presses carrying the characters (QTest's own typing knows only ASCII keys).
// A character outside the basic plane (a surrogate pair) comes as one key press, as from an input
// method.
void TypeText(QWidget* widget, const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QString c = text.mid(i, length);
    i += length - 1;
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, c);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, c);
    QCoreApplication::sendEvent(widget, &release);
  }
}

class WindowTest : public ::testing::Test {
 protected:
  WindowFolders folders;
  BoxRecorder boxes;
};

TEST_F(WindowTest, FixedSizeBeforeTheFirstShowing) {
  Tmain w(folders.Options());
  EXPECT_EQ(w.size(), QSize(754, 333));
  EXPECT_EQ(w.minimumSize(), w.maximumSize());  // fixed size
  EXPECT_EQ(w.windowTitle(), "main");
  EXPECT_FALSE(w.windowIcon().pixmap(32).isNull());  // its own icon, not the system's default
  EXPECT_EQ(w.Panel2->height(), 89);
  EXPECT_EQ(w.Edit1->Bytes(), "");
  EXPECT_EQ(w.Edit1->ByteLimit(), 20);
  EXPECT_EQ(w.Edit2->Bytes(), "Edit2");
  EXPECT_EQ(w.Edit3->Bytes(), "Edit3");
  EXPECT_EQ(w.Edit4->Bytes(), "Edit4");
  EXPECT_EQ(w.Memo1->toPlainText(), "Memo1");
  EXPECT_EQ(Text(w.Label2), "Label2");
  EXPECT_TRUE(w.ComboBox1->isEditable());
  for (QComboBox* pickOnly : {w.ComboBox2, w.ComboBox3, w.ComboBox4, w.ComboBox5, w.ComboBox7}) {
    EXPECT_FALSE(pickOnly->isEditable()) << pickOnly->objectName().toStdString();
  }
  EXPECT_EQ(w.font().pixelSize(), 11);
  EXPECT_EQ(w.font().family(), "MS Sans Serif");
  for (TRowEdit* row : {w.Edit1, w.Edit2, w.Edit3, w.Edit4}) {
    EXPECT_EQ(row->font().pixelSize(), 67);
    EXPECT_EQ(row->font().families().value(0), "MS Sans Serif");
  }
  // Chinese in the window's own font (a model's name in "Type:") is written with the family the
  // rows write Chinese with, not with a further font of its own loaded at start.
  EXPECT_EQ(FamilyWriting(QStringLiteral("帧协议"), w.font()),
            FamilyWriting(QStringLiteral("帧协议"), w.Edit1->font()));
}

// The icon is painted when a size is asked for: each listed size whole, a larger one as the
// largest, each with the red digit on the dark sign (the top segment and the sign beside it).
TEST_F(WindowTest, TheWindowIconPaintsEachSizeItIsAskedFor) {
  Tmain w(folders.Options());
  const QIcon icon = w.windowIcon();
  const QList<QSize> listed = {{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}};
  EXPECT_EQ(icon.availableSizes(), listed);
  for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
    const QImage picture = icon.pixmap(side).toImage();
    const int shown = std::min(side, 128);
    ASSERT_EQ(picture.size(), QSize(shown, shown)) << side;
    const auto at = [&](double x, double y) {
      return picture.pixelColor(static_cast<int>(x * shown / 64), static_cast<int>(y * shown / 64));
    };
    EXPECT_GT(at(17, 21.5).red(), 150) << side;  // the top segment
    EXPECT_LT(at(17, 16).red(), 100) << side;    // the sign around it
    EXPECT_EQ(at(1, 1).alpha(), 0) << side;      // outside the sign
  }
}

TEST_F(WindowTest, LayoutAfterTheFirstShowingMatchesTheFixedLayout) {
  folders.WriteModel("one.ini", kOneRow);
  Tmain w(folders.Options());
  ShowWindow(w);
  EXPECT_EQ(w.size(), QSize(754, 333));
  for (const Placement& p : kPlacements) {
    SCOPED_TRACE(p.Name);
    auto* widget = w.findChild<QWidget*>(QString::fromLatin1(p.Name));
    ASSERT_NE(widget, nullptr);
    ASSERT_NE(widget->parentWidget(), nullptr);
    EXPECT_EQ(widget->parentWidget()->objectName().toStdString(), p.Parent);
    if (p.Left >= 0) {
      EXPECT_EQ(widget->x(), p.Left);
    }
    EXPECT_EQ(widget->y(), p.Top);
    if (p.Width >= 0) {
      EXPECT_EQ(widget->width(), p.Width);
    }
    if (p.Height >= 0) {
      EXPECT_EQ(widget->height(), p.Height);
    }
    if (p.Caption) {
      EXPECT_EQ(CaptionOf(widget), p.Caption);
    }
  }
  EXPECT_FALSE(w.Label4->isVisible());
  for (TRowEdit* row : {w.Edit2, w.Edit3, w.Edit4}) EXPECT_FALSE(row->isVisible());
  EXPECT_EQ(w.BtnMonitor->geometry().right(), 721);
  EXPECT_EQ(w.BtnSend->geometry().right() + 7, w.BtnMonitor->x());
  EXPECT_EQ(w.ComboBox3->geometry().right() + 8, w.BtnSend->x());
  EXPECT_TRUE(w.BtnMonitor->isCheckable());
  EXPECT_FALSE(w.BtnMonitor->isChecked());
  EXPECT_FALSE(w.PanelMonitor->isVisible());

  // Centred on the screen, division rounding toward zero.
  const QRect screen = w.screen()->geometry();
  const QRect outer = w.frameGeometry();
  EXPECT_EQ(outer.left(), screen.x() + (screen.width() - outer.width()) / 2);
  EXPECT_EQ(outer.top(), screen.y() + (screen.height() - outer.height()) / 2);
}

TEST_F(WindowTest, ModelListsNamesInFindOrderAndAppliesModelZero) {
  folders.WriteModel("a.ini", "[BasicParameters]\nName=A\n");
  folders.WriteModel("B.INI", "[BasicParameters]\nWidth=4\n");
  folders.WriteModel("notes.txt", "[BasicParameters]\nName=not a model\n");
  Tmain w(folders.Options());
  ShowWindow(w);
  ASSERT_EQ(w.inilist().Count(), 2);
  ASSERT_EQ(w.ComboBox2->count(), 2);
  for (int i = 0; i < 2; ++i) {
    const bool isA = w.inilist().Item(i).ends_with("/a.ini");
    EXPECT_EQ(FromQ(w.ComboBox2->itemText(i)), isA ? "A" : "");
  }
  EXPECT_EQ(w.ComboBox2->currentIndex(), 0);
  // Model 0's caption: its Name, or "LED TEST" for the file without one.
  const bool zeroIsA = w.inilist().Item(0).ends_with("/a.ini");
  EXPECT_EQ(FromQ(w.windowTitle()), zeroIsA ? "A" : "LED TEST");
}

TEST_F(WindowTest, WithoutAnyModelTheWindowSaysSoAndCloses) {
  folders.WriteModel("readme.txt", "nothing here");
  Tmain w(folders.Options());
  ShowWindow(w);
  EXPECT_EQ(boxes.Boxes(),
            (std::vector<BoxRecorder::Box>{{"ERROR", "Configuration file not found!"}}));
  EXPECT_TRUE(WaitFor([&] { return !w.isVisible(); }, 2000));
}

TEST_F(WindowTest, WithoutPortsTheListSaysNoneAndOpeningFails) {
  folders.WriteModel("one.ini", kOneRow);
  Tmain w(folders.Options());
  ShowWindow(w);
  EXPECT_EQ(Items(w.ComboBox1), std::vector<AnsiString>{kNoPort});
  EXPECT_EQ(Text(w.Label2), "port:" + kNoPort + " closed");
  EXPECT_EQ(boxes.Boxes(),
            (std::vector<BoxRecorder::Box>{{"ERROR", kNoPort + kPortError + kNoSuchPortAdvice}}));
}

struct RowCase {
  const char* Name;
  const char* Basic;
  int RowCount;  // after normalising
  std::vector<AnsiString> Texts;
  std::vector<bool> Visible;  // rows 2..4
  int Panel2Height;
};

const RowCase kRowCases[] = {
    {"three rows, width 6",
     "Rows=3\nWidth=6\nDefault1=ab\nDefault2=abcdef\nDefault3=12345678\nDefault4=zz\n",
     3,
     {"ab", "abcdef", "123456", ""},
     {true, true, false},
     90 + 70 + 70},
    {"seven rows read all defaults but lay out one",
     "Rows=7\nDefault1=1\nDefault2=2\nDefault3=3\nDefault4=4\n",
     1,
     {"1", "2", "3", "4"},
     {false, false, false},
     90},
    {"zero rows empty rows 2 to 4",
     "Rows=0\nDefault1=1\nDefault2=2\nDefault3=3\nDefault4=4\n",
     1,
     {"1", "", "", ""},
     {false, false, false},
     90},
    {"four rows", "Rows=4\n", 4, {"888", "888", "888", "888"}, {true, true, true}, 90 + 210},
    {"no Rows, no Width, no defaults", "", 1, {"888", "", "", ""}, {false, false, false}, 90},
    {"width counts bytes; a double-byte character that does not fit is dropped whole",
     "Width=3\nDefault1=\xD6\xD0\xCE\xC4\n",  // 中文
     1,
     {"\xD6\xD0", "", "", ""},
     {false, false, false},
     90},
};

TEST_F(WindowTest, ModelRowsWidthAndLayout) {
  for (const RowCase& c : kRowCases) {
    SCOPED_TRACE(c.Name);
    WindowFolders own;
    own.WriteModel("m.ini", Model(c.Basic));
    Tmain w(own.Options());
    ShowWindow(w);
    EXPECT_EQ(w.rowcount(), c.RowCount);
    TRowEdit* rows[] = {w.Edit1, w.Edit2, w.Edit3, w.Edit4};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rows[i]->Bytes(), c.Texts[i]) << "row " << i + 1;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(rows[i + 1]->isVisible(), c.Visible[i]) << "row " << i + 2;
    EXPECT_EQ(w.Panel2->height(), c.Panel2Height);
    // The outer height is 360 plus the visible rows; the client area is that less the 27-pixel
    // frame the layout counts with.
    EXPECT_EQ(w.height(), 360 + (c.Panel2Height - 90) - 27);
    EXPECT_EQ(w.Panel1->y(), c.Panel2Height);
    EXPECT_EQ(w.Panel1->y() + w.Panel1->height(), w.height());
  }
}

TEST_F(WindowTest, ModelSettingListsCaptionDescriptionAndCustomCommands) {
  folders.WriteModel("sign.ini",
                     "[BasicParameters]\nName=Sign \xD6\xD0\xCE\xC4\nAbout=Four rows\n"
                     "[PortsConfig]\nBaudRate=115200\nByteSize=7,8\nStopBits=2,1\n"
                     "[CustomCmd]\nClear=27,67\nTest=27,84\n");
  Tmain w(folders.Options());
  ShowWindow(w);
  EXPECT_EQ(FromQ(w.windowTitle()), "Sign \xD6\xD0\xCE\xC4");
  EXPECT_EQ(FromQ(w.Memo1->toPlainText()), "Four rows");
  EXPECT_EQ(Items(w.ComboBox5), std::vector<AnsiString>{"115200"});
  EXPECT_EQ(Items(w.ComboBox4), (std::vector<AnsiString>{"7", "8"}));
  EXPECT_EQ(Items(w.ComboBox7), (std::vector<AnsiString>{"2", "1"}));
  for (QComboBox* list : {w.ComboBox5, w.ComboBox4, w.ComboBox7})
    EXPECT_EQ(list->currentIndex(), 0);
  EXPECT_EQ(Items(w.ComboBox3), (std::vector<AnsiString>{"1-- Clear", "2-- Test"}));
  EXPECT_EQ(w.ComboBox3->currentIndex(), 0);
}

// Each custom command's entry shows the command string as its tool tip: a long one broken into
// lines after commas, one that will not be sent with the reason.
TEST_F(WindowTest, CustomCommandEntriesShowTheirCommandAsToolTip) {
  std::string longCommand;
  for (int i = 0; i < 40; ++i) longCommand += "65,";
  longCommand += "13";
  const std::string overLimit(2100, '1');
  folders.WriteModel("m.ini", Model("Name=M\n",
                                    "[CustomCmd]\nClear=27,67\nText='\xD6\xD0',13\n"
                                    "Long=" +
                                        longCommand + "\nHuge=" + overLimit + "\n"));
  Tmain w(folders.Options());
  ShowWindow(w);
  ASSERT_EQ(w.ComboBox3->count(), 4);
  const auto tip = [&](int i) { return w.ComboBox3->itemData(i, Qt::ToolTipRole).toString(); };
  EXPECT_EQ(tip(0), "27,67");
  EXPECT_EQ(FromQ(tip(1)), "'\xD6\xD0',13");  // 中, shown as the model's GBK bytes
  EXPECT_EQ(tip(2).split('\n').join(""), QString::fromStdString(longCommand));
  EXPECT_GT(tip(2).count('\n'), 0);
  for (const QString& line : tip(2).split('\n')) EXPECT_LE(line.size(), 84);
  // Too long to be sent: the tip says why, naming the key and the limit.
  EXPECT_TRUE(tip(3).contains("2047")) << tip(3).toStdString();
  EXPECT_TRUE(tip(3).contains("Huge")) << tip(3).toStdString();
}

TEST_F(WindowTest, DefaultSettingListsAndNoCustomCommands) {
  folders.WriteModel("m.ini", Model("Name=M\n"));
  Tmain w(folders.Options());
  ShowWindow(w);
  EXPECT_EQ(Items(w.ComboBox5), (std::vector<AnsiString>{"2400", "9600"}));
  EXPECT_EQ(Items(w.ComboBox4), (std::vector<AnsiString>{"8", "7", "6"}));
  EXPECT_EQ(Items(w.ComboBox7), (std::vector<AnsiString>{"1", "1.5", "2"}));
  EXPECT_EQ(w.ComboBox3->count(), 0);
  EXPECT_EQ(w.Memo1->toPlainText(), "");
}

TEST_F(WindowTest, EmptyOrNonNumericSettingsGiveConfigErrorAndLeaveThePortAlone) {
  const struct {
    const char* Ports;
    const char* Reason;
  } cases[] = {{"[PortsConfig]\nBaudRate=\n", "BaudRate  is not a number"},
               {"[PortsConfig]\nBaudRate=abc\n", "BaudRate abc is not a number"},
               {"[PortsConfig]\nStopBits=one\n", "StopBits one is not a number"},
               {"[PortsConfig]\nDTR=2\n", "DTR 2 is not 0 (low) or 1 (high)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ports);
    WindowFolders own;
    own.WriteModel("m.ini", Model("Name=M\n", c.Ports));
    BoxRecorder recorder;
    Tmain w(own.Options());
    ShowWindow(w);
    EXPECT_EQ(
        recorder.Boxes(),
        (std::vector<BoxRecorder::Box>{{"ERROR", std::string("Config error!\n") + c.Reason}}));
    EXPECT_EQ(Text(w.Label2), "Label2");
    EXPECT_FALSE(w.wk_comm().Connected());
  }
}

TEST_F(WindowTest, PickingAnotherModelReappliesEverything) {
  folders.WriteModel("a.ini", Model("Name=A\nRows=1\nDefault1=x\n"));
  folders.WriteModel("b.ini", Model("Name=B\nRows=2\nWidth=2\nDefault2=yyy\n",
                                    "[CustomCmd]\nGo=1\n[PortsConfig]\nBaudRate=300\n"));
  Tmain w(folders.Options());
  ShowWindow(w);
  const int other = w.inilist().Item(0).ends_with("/a.ini") ? 1 : 0;
  w.Edit1->SetBytes("typed");
  boxes.Clear();
  w.ComboBox2->setCurrentIndex(other);
  EXPECT_EQ(FromQ(w.windowTitle()), "B");
  EXPECT_EQ(w.Edit1->Bytes(), "88");
  EXPECT_EQ(w.Edit2->Bytes(), "yy");
  EXPECT_TRUE(w.Edit2->isVisible());
  EXPECT_EQ(w.Panel2->height(), 160);
  EXPECT_EQ(Items(w.ComboBox5), std::vector<AnsiString>{"300"});
  EXPECT_EQ(Items(w.ComboBox3), std::vector<AnsiString>{"1-- Go"});
  // The port was tried again with the new settings.
  EXPECT_EQ(boxes.Texts(), std::vector<AnsiString>{kNoPort + kPortError + kNoSuchPortAdvice});
}

// Each row box holds exactly the text it shows, whatever limit the box had before the model's.
TEST_F(WindowTest, RowBoxesHoldWhatTheyShowAfterEveryModelSwitch) {
  // The shipped models: the one-row tube (width 8) first, then the four-row sign (width 16).
  const std::string source = LEDTEST_SOURCE_DIR "/models/";
  for (const char* name : {"seg7.ini", "sign4.ini"}) {
    std::ifstream in(source + name, std::ios::binary);
    folders.WriteModel(name, std::string(std::istreambuf_iterator<char>(in), {}));
  }
  Tmain w(folders.Options());
  ShowWindow(w);
  const int sign = w.inilist().Item(0).ends_with("/sign4.ini") ? 0 : 1;
  const auto shownEqualsHeld = [&] {
    for (TRowEdit* edit : {w.Edit1, w.Edit2, w.Edit3, w.Edit4}) {
      EXPECT_EQ(FromQ(edit->text()), edit->Bytes()) << edit->objectName().toStdString();
    }
  };
  shownEqualsHeld();
  w.ComboBox2->setCurrentIndex(1 - sign);  // the tube: limit 8
  shownEqualsHeld();
  w.ComboBox2->setCurrentIndex(sign);  // then the sign: its texts are not cut to the tube's 8
  shownEqualsHeld();
  EXPECT_EQ(w.Edit3->Bytes(), Gbk("串口屏测试"));
  EXPECT_EQ(w.Edit4->Bytes(), "LED TEST 123");
}

TEST_F(WindowTest, ModelTextsAreCutAsTypingCutsThem) {
  // Start-up: Edit1's first limit (20) must not cut a wider model's text; a narrower width cuts
  // before a double-byte character that does not fit whole.
  const struct {
    const char* Width;
    AnsiString Default1;
    AnsiString Row1;
    AnsiString Later;  // set by code afterwards, and how it is cut
    AnsiString LaterCut;
  } cases[] = {
      {"30", AnsiString(25, 'x'), AnsiString(25, 'x'), AnsiString(29, 'x') + Gbk("中"),
       AnsiString(29, 'x')},
      {"5", Gbk("中文字"), Gbk("中文"), "abcd" + Gbk("中"), "abcd"},
      {"4", "a" + Gbk("中文"), "a" + Gbk("中"), "ab" + Gbk("中文"), "ab" + Gbk("中")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Width);
    WindowFolders own;
    own.WriteModel("m.ini",
                   Model(std::string("Width=") + c.Width + "\nDefault1=" + c.Default1 + "\n"));
    Tmain w(own.Options());
    ShowWindow(w);
    EXPECT_EQ(w.Edit1->Bytes(), c.Row1);
    EXPECT_EQ(FromQ(w.Edit1->text()), c.Row1);
    // Text set by code later is cut the same way.
    w.Edit1->SetBytes(c.Later);
    EXPECT_EQ(w.Edit1->Bytes(), c.LaterCut);
    EXPECT_EQ(FromQ(w.Edit1->text()), c.LaterCut);
  }
}

TEST_F(WindowTest, AnOverflowingSpeedStillAppliesTheModelAndReportsAPortError) {
  folders.WriteModel("a.ini", Model("Name=A\nDefault1=first\n"));
  folders.WriteModel("b.ini", Model("Name=B\nRows=2\nDefault1=second\nAbout=about B\n",
                                    "[PortsConfig]\nBaudRate=1e5000\n"));
  Tmain w(folders.Options());
  ShowWindow(w);
  const int other = w.inilist().Item(0).ends_with("/a.ini") ? 1 : 0;
  if (other == 0) w.ComboBox2->setCurrentIndex(1);  // start from A
  boxes.Clear();
  w.ComboBox2->setCurrentIndex(other);
  EXPECT_EQ(boxes.Texts(), std::vector<AnsiString>{kNoPort + kPortError});
  EXPECT_EQ(Text(w.Label2), "port:" + kNoPort + " closed");
  EXPECT_EQ(FromQ(w.windowTitle()), "B");
  EXPECT_EQ(w.Edit1->Bytes(), "second");
  EXPECT_TRUE(w.Edit2->isVisible());
  EXPECT_EQ(FromQ(w.Memo1->toPlainText()), "about B");
}

TEST_F(WindowTest, RowBoxesLimitTypingToTheRowWidthInBytes) {
  folders.WriteModel("m.ini", Model("Width=5\nDefault1=\n"));
  Tmain w(folders.Options());
  ASSERT_TRUE(ShowActive(w));
  EXPECT_EQ(w.Edit1->ByteLimit(), 5);
  w.Edit1->setFocus();
  TypeText(w.Edit1, QString::fromUtf8("中文字"));  // 2 bytes each: the third does not fit
  EXPECT_EQ(w.Edit1->Bytes(), "\xD6\xD0\xCE\xC4");
  QTest::keyClicks(w.Edit1, "abc");
  EXPECT_EQ(w.Edit1->Bytes(),
            "\xD6\xD0\xCE\xC4"
            "a");
  w.Edit1->clear();
  w.Edit1->insert(QStringLiteral("0123456789"));  // a paste keeps what fits
  EXPECT_EQ(w.Edit1->Bytes(), "01234");
}

TEST_F(WindowTest, RowBoxesRefuseCharactersWithoutAGbkCode) {
  folders.WriteModel("m.ini", Model("Width=16\nDefault1=\n"));
  Tmain w(folders.Options());
  ASSERT_TRUE(ShowActive(w));
  boxes.Clear();
  w.Edit1->setFocus();
  TypeText(w.Edit1, QString::fromUtf8("A\U0001F600"));  // an emoji GBK lacks
  EXPECT_TRUE(w.Label4->isVisible());
  EXPECT_TRUE(w.Label4->text().contains(QString::fromUtf8("\U0001F600 (U+1F600)")))
      << w.Label4->text().toStdString();
  TypeText(w.Edit1, QString::fromUtf8("\u309B"));  // ゛ has a GBK code
  EXPECT_EQ(w.Edit1->Bytes(), "A\xA9\x61");
  EXPECT_EQ(FromQ(w.Edit1->text()), w.Edit1->Bytes());
  // A paste holding one is refused whole; the operator's next accepted edit clears the note.
  w.Edit1->insert(QString::fromUtf8("bc\u00F1"));  // ñ: not in GBK
  EXPECT_EQ(w.Edit1->Bytes(), "A\xA9\x61");
  EXPECT_TRUE(w.Label4->isVisible());
  EXPECT_TRUE(w.Label4->text().contains(QStringLiteral("U+00F1")));
  QTest::keyClicks(w.Edit1, "z");
  EXPECT_EQ(w.Edit1->Bytes(), "A\xA9\x61z");
  EXPECT_FALSE(w.Label4->isVisible());
  // U+FFFD has no GBK code either (it would go out as "?"): typed or pasted, it is refused too.
  TypeText(w.Edit1, QString(QChar(0xFFFD)));
  w.Edit1->insert(QStringLiteral("x") + QChar(0xFFFD) + QStringLiteral("y"));
  EXPECT_EQ(w.Edit1->Bytes(), "A\xA9\x61z");
  EXPECT_TRUE(w.Label4->text().contains(QStringLiteral("U+FFFD")))
      << w.Label4->text().toStdString();
  // A box that shows U+FFFD for bytes of its own that are no GBK still takes other typing.
  w.Edit1->SetBytes("\x81");
  w.Edit1->end(false);
  QTest::keyClicks(w.Edit1, "q");
  EXPECT_TRUE(w.Edit1->Bytes().ends_with("q"));
  EXPECT_EQ(boxes.Count(), 0u);
}

// ---- keyboard ----

class KeyboardTest : public WindowTest {
 protected:
  void SetUp() override {
    folders.WriteModel("m.ini", kFourRows);
    window = std::make_unique<Tmain>(folders.Options());
    ASSERT_TRUE(ShowActive(*window));
    boxes.Clear();
  }
  // Presses key on the focused control and lets the posted Tab be handled.
  void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, key, modifiers);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
  std::string Focused() const {
    QWidget* focused = QApplication::focusWidget();
    return focused ? focused->objectName().toStdString() : "(none)";
  }
  std::unique_ptr<Tmain> window;
};

TEST_F(KeyboardTest, EnterAndDownWalkTheTabOrder) {
  window->Button1->setFocus();
  const std::vector<std::string> order = {
      "Button2",   "Button3",   "ComboBox3", "BtnSend",     "ComboBox2", "ComboBox1",
      "ComboBox5", "ComboBox4", "ComboBox7", "EditAddress", "Memo1",     "Edit1",
      "Edit2",     "Edit3",     "Edit4",     "BtnMonitor",  "Button1"};
  // Tab itself, then Down from each control (Down on a button is the button's own key, so the
  // walk from a button uses Tab).
  for (const std::string& next : order) {
    const bool onButton = qobject_cast<QAbstractButton*>(QApplication::focusWidget()) != nullptr;
    Press(onButton ? Qt::Key_Tab : Qt::Key_Down);
    EXPECT_EQ(Focused(), next);
  }
  window->Edit1->setFocus();
  Press(Qt::Key_Return);
  EXPECT_EQ(Focused(), "Edit2");
  Press(Qt::Key_Enter);
  EXPECT_EQ(Focused(), "Edit3");
  Press(Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(Focused(), "Edit2");
  window->Memo1->setFocus();
  Press(Qt::Key_Return);
  EXPECT_EQ(Focused(), "Edit1");
  EXPECT_EQ(window->Memo1->toPlainText(), "");  // Enter was swallowed, not typed
}

TEST_F(KeyboardTest, DownInThePickOnlyModelListMovesTheFocusNotTheModel) {
  window->ComboBox2->setFocus();
  const QString caption = window->windowTitle();
  Press(Qt::Key_Down);
  EXPECT_EQ(Focused(), "ComboBox1");
  EXPECT_EQ(window->ComboBox2->currentIndex(), 0);
  EXPECT_EQ(window->windowTitle(), caption);
  EXPECT_EQ(boxes.Count(), 0u);  // nothing re-applied, no port reopened
}

TEST_F(KeyboardTest, UpMovesOneRowBoxUp) {
  const std::vector<std::pair<TRowEdit*, std::string>> cases = {{window->Edit4, "Edit3"},
                                                                {window->Edit3, "Edit2"},
                                                                {window->Edit2, "Edit1"},
                                                                {window->Edit1, "Edit1"}};
  for (const auto& [from, to] : cases) {
    from->setFocus();
    Press(Qt::Key_Up);
    EXPECT_EQ(Focused(), to);
  }
  window->Memo1->setFocus();
  Press(Qt::Key_Up);
  EXPECT_EQ(Focused(), "Memo1");
}

TEST_F(KeyboardTest, EnterOnAButtonPressesIt) {
  // "Send Content" with no port: the interpreter runs and the write fails, which the general
  // error display reports; the focus stays on the button.
  window->Button1->setFocus();
  Press(Qt::Key_Return);
  ASSERT_TRUE(WaitForSendEnd(*window));
  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].Title, errordisplay::ApplicationTitle());
  EXPECT_TRUE(window->Button1->isEnabled());
  // "Close" closes the window.
  window->Button3->setFocus();
  Press(Qt::Key_Return);
  EXPECT_FALSE(window->isVisible());
}

// ---- send buttons without a port ----

TEST_F(WindowTest, SendWithAnEmptyCommandListSaysCommandIsNull) {
  folders.WriteModel("m.ini", kOneRow);
  Tmain w(folders.Options());
  ShowWindow(w);
  boxes.Clear();
  ASSERT_EQ(w.ComboBox3->count(), 0);
  ASSERT_TRUE(ClickAndWait(w, w.BtnSend));
  EXPECT_EQ(boxes.Boxes(), (std::vector<BoxRecorder::Box>{{"ERROR", "Command is null!"}}));
  EXPECT_TRUE(w.Button1->isEnabled());
  EXPECT_TRUE(w.ComboBox2->isEnabled());
  EXPECT_TRUE(w.GroupBox1->isEnabled());
}

TEST_F(WindowTest, SendContentWithABlankCommandSaysCommandIsNullAndDisablesNothing) {
  folders.WriteModel("m.ini", Model("BtnSndCmd=   \n"));
  Tmain w(folders.Options());
  ShowWindow(w);
  boxes.Clear();
  QTest::mouseClick(w.Button1, Qt::LeftButton);
  EXPECT_EQ(boxes.Boxes(), (std::vector<BoxRecorder::Box>{{"ERROR", "Command is null!"}}));
  EXPECT_TRUE(w.Button1->isEnabled());
}

TEST_F(WindowTest, EnableControlSwitchesExactlyTheListedControls) {
  folders.WriteModel("m.ini", kFourRows);
  Tmain w(folders.Options());
  ShowWindow(w);
  w.enablecontrol(false);
  for (QWidget* c : std::initializer_list<QWidget*>{
           w.GroupBox1, w.ComboBox1, w.ComboBox2, w.ComboBox3, w.ComboBox4, w.ComboBox5,
           w.ComboBox7, w.BtnSend, w.Button1, w.Button2, w.Button3}) {
    EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
  }
  for (QWidget* c : std::initializer_list<QWidget*>{w.Edit1, w.Edit2, w.Edit3, w.Edit4, w.Memo1}) {
    EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
  }
  w.enablecontrol(true);
  EXPECT_TRUE(w.ComboBox7->isEnabled());
  EXPECT_TRUE(w.Button3->isEnabled());
}

TEST_F(WindowTest, TheUsersOwnModelsAreListedAfterThoseBesideTheProgram) {
  TmainOptions options = folders.Options();
  options.UserModelFolder = folders.Root.Sub("own");
  folders.Root.Write("own/mine.ini", "[BasicParameters]\nName=Mine\nAbout=My sign\n");
  {
    // Only a model of one's own: the window opens with it.
    options.ModelFolder = folders.Root.Sub("empty");
    Tmain w(options);
    ShowWindow(w);
    EXPECT_TRUE(w.isVisible());  // no "Configuration file not found!"
    EXPECT_EQ(Items(w.ComboBox2), std::vector<AnsiString>{"Mine"});
    EXPECT_EQ(FromQ(w.Memo1->toPlainText()), "My sign");
  }
  options.ModelFolder = folders.Models;
  folders.WriteModel("one.ini", "[BasicParameters]\nName=Sample\n");
  Tmain w(options);
  ShowWindow(w);
  EXPECT_EQ(Items(w.ComboBox2), (std::vector<AnsiString>{"Sample", "Mine"}));
}

TEST_F(WindowTest, ClosingWhileSendingIsRefusedAndRunsTheAutoDemoAction) {
  folders.WriteModel("m.ini", kOneRow);
  Tmain w(folders.Options());
  ShowWindow(w);
  boxes.Clear();
  w.enablecontrol(false);  // as during a send
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(boxes.Boxes(), (std::vector<BoxRecorder::Box>{{kErrorTitle, kStopFirst}}));
  EXPECT_EQ(Text(w.Button2), "AutoDemo");
  EXPECT_FALSE(w.Button2->isEnabled());
  w.enablecontrol(true);
  EXPECT_TRUE(w.close());
}

// ---- ports typed by hand ----

TEST_F(WindowTest, ATypedPortNameOpensWhenTypingEndsAndAPickOpensAtOnce) {
  folders.WriteModel("m.ini", kOneRow);
  TestPty first(folders.Ports, "first");
  TestPty second(folders.Ports, "second");
  ASSERT_TRUE(first.Ok() && second.Ok());
  Tmain w(folders.Options());
  ASSERT_TRUE(ShowActive(w));
  ASSERT_EQ(Text(w.Label2), "Port:" + first.Link() + " opened");
  const struct {
    const char* how;
    std::function<void()> end;
  } endings[] = {
      {"Enter", [&] { QTest::keyClick(w.ComboBox1, Qt::Key_Return); }},
      {"focus leaves", [&] { w.Edit1->setFocus(Qt::TabFocusReason); }},
  };
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.how);
    w.ComboBox1->setFocus(Qt::TabFocusReason);
    w.ComboBox1->lineEdit()->selectAll();
    boxes.Clear();
    QTest::keyClicks(w.ComboBox1, "nope9");
    // Nothing is opened (or refused) while the name is being typed.
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(Text(w.Label2), "Port:" + first.Link() + " opened");
    ending.end();
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Texts()[0].rfind("nope9" + kPortError +
                                         "\nNo such file or directory. "
                                         "Unplugged? Ports found: " +
                                         first.Link() + ", " + second.Link(),
                                     0),
              0u)
        << boxes.Texts()[0];
    EXPECT_EQ(Text(w.Label2), "port:nope9 closed");
    // Leaving the box again with the same name tries nothing more.
    w.ComboBox1->setFocus(Qt::TabFocusReason);
    w.Edit1->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.Count(), 1u);
    // A pick from the list opens at once.
    w.ComboBox1->setCurrentIndex(1);
    emit w.ComboBox1->activated(1);
    EXPECT_EQ(Text(w.Label2), "Port:" + second.Link() + " opened");
    w.ComboBox1->setCurrentIndex(0);
    emit w.ComboBox1->activated(0);
    EXPECT_EQ(Text(w.Label2), "Port:" + first.Link() + " opened");
  }
}

// A typed name that is not a serial line is refused, with the reason, and nothing is opened.
TEST_F(WindowTest, TypedNamesThatAreNoSerialPortAreRefusedWithTheReason) {
  folders.WriteModel("m.ini", kOneRow);
  const std::string file = folders.Root.Write("plain-file", "x");
  Tmain w(folders.Options());
  ASSERT_TRUE(ShowActive(w));
  const std::pair<std::string, std::string> cases[] = {
      {"/dev/ptmx", " is not a serial port: it is a console or terminal of this machine."},
      {"ptmx", " is not a serial port: it is a console or terminal of this machine."},
      {file, " is not a serial port: it is not a character device."},
      {folders.Ports, " is not a serial port: it is not a character device."},
  };
  for (const auto& [name, why] : cases) {
    SCOPED_TRACE(name);
    w.ComboBox1->setFocus(Qt::TabFocusReason);
    w.ComboBox1->lineEdit()->selectAll();
    boxes.Clear();
    QTest::keyClicks(w.ComboBox1, QString::fromStdString(name));
    QTest::keyClick(w.ComboBox1, Qt::Key_Return);
    const std::string path = name[0] == '/' ? name : "/dev/" + name;
    EXPECT_EQ(boxes.Texts(), std::vector<AnsiString>{name + kPortError + "\n" + path + why});
    EXPECT_EQ(Text(w.Label2), "port:" + name + " closed");
  }
}

// ---- the general error display ----

TEST(ErrorDisplay, TitleIsTheProgramNameUpToItsFirstDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/ledtest", "ledtest"},  // the first letter keeps its case
      {"/opt/LEDTEST.EXE", "Ledtest"},
      {"/opt/My.Tool.bin", "My"},
      {"/a.b/ledTest", "ledtest"},
      {"x", "x"},
      {"/opt/9Lives", "9lives"},
      {"/opt/\xD6\xD0"
       "Ab",
       "\xD6\xD0"
       "ab"},
      {"", ""},
  };
  for (const auto& [path, title] : cases)
    EXPECT_EQ(errordisplay::TitleOfProgram(path), title) << path;
  // This test program's own name starts in lower case and keeps it.
  EXPECT_EQ(errordisplay::ApplicationTitle(), "window_frmmain_test");
}

TEST(ErrorDisplay, ShowsTheMessageWithItsFullStopRuleAndNothingForTheSilentAbort) {
  BoxRecorder boxes;
  errordisplay::RunGuarded([] { throw EConvertError("'1.5' is not a valid integer value"); });
  errordisplay::RunGuarded([] { throw Exception("Done!"); });
  errordisplay::RunGuarded([] { throw EAbort("Operation aborted"); });
  errordisplay::RunGuarded([] { throw std::runtime_error("plain"); });
  const AnsiString title = errordisplay::ApplicationTitle();
  EXPECT_EQ(boxes.Boxes(), (std::vector<BoxRecorder::Box>{
                               {title, "'1.5' is not a valid integer value."},
                               {title, "Done!"},
                               {title, "plain."},
                           }));
}

}  // namespace
