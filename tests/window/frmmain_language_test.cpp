// The window in the operator's language: every caption and message box through the catalogues
// built beside the programs (en, zh_CN) or untranslated (C), and nothing clipped in any of them.
#include <sys/stat.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <algorithm>

#include "app/window/sendmonitor.h"
#include "app/window/statuslabel.h"
#include "i18n/gnugettext.h"
#include "serial/CPort.h"
#include "window_fixture.h"

using namespace windowtest;

namespace {

// The translation layer started for one language on the catalogues of the build, as the program
// starts it; stopped again at the end of the test.
class Language {
 public:
  explicit Language(const char* lang) {
    const char* old = std::getenv("LANG");
    if (old != nullptr) saved_ = old;
    hadLang_ = old != nullptr;
    setenv("LANG", lang, 1);
    StartTranslation(std::string(LEDTEST_BIN_DIR) + "/ledtest");
  }
  ~Language() {
    StopTranslation();
    if (hadLang_) {
      setenv("LANG", saved_.c_str(), 1);
    } else {
      unsetenv("LANG");
    }
  }

 private:
  std::string saved_;
  bool hadLang_ = false;
};

struct Captions {
  const char* Lang;
  // Button1, Button2, Button3, Label3, BtnSend, GroupBox1, Label25, Label1, Label22, Label23,
  // Label27, GroupBox2, and the monitor's BtnMonitor, BtnMonitorClear, BtnMonitorSave; then the
  // close refusal's box and the entry of an empty port list.
  std::vector<const char*> Controls;
  const char* ErrorTitle;
  const char* StopFirst;
  const char* NoPort;
  // The monitor list's context menu.
  std::vector<const char*> MonitorMenu;
};

const char* const kCaptioned[] = {"Button1",    "Button2",         "Button3",       "Label3",
                                  "BtnSend",    "GroupBox1",       "Label25",       "Label1",
                                  "Label22",    "Label23",         "Label27",       "GroupBox2",
                                  "BtnMonitor", "BtnMonitorClear", "BtnMonitorSave"};

const Captions kLanguages[] = {
    {"C",
     {"Send Content", "Auto Demo", "Close", "Command:", "Send", "PortsConfig", "Type:", "Ports:",
      "BaudRate:", "DataBits:", "StopBtis:", "简介", "Monitor", "Clear", "Save..."},
     "错误",
     "请先停止输出！",
     "无",
     {"Copy", "Select All"}},
    {"en_US.UTF-8",
     {"Send Content", "Auto Demo", "Close", "Command:", "Send", "Port settings", "Type:", "Ports:",
      "BaudRate:", "DataBits:", "StopBits:", "Description", "Monitor", "Clear", "Save..."},
     "Error",
     "Please stop the output first!",
     "None",
     {"Copy", "Select All"}},
    {"zh_CN.UTF-8",
     {"发送内容", "自动演示", "关闭", "命令：", "发送", "串口设置", "型号：", "串口：", "波特率：",
      "数据位：", "停止位：", "简介", "监视", "清除", "保存..."},
     "错误",
     "请先停止输出！",
     "无",
     {"复制", "全选"}},
};

AnsiString U(const char* utf8) { return FromQ(QString::fromUtf8(utf8)); }

AnsiString CaptionOf(const QWidget* widget) {
  if (auto* label = qobject_cast<const QLabel*>(widget)) return FromQ(label->text());
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return FromQ(button->text());
  if (auto* box = qobject_cast<const QGroupBox*>(widget)) return FromQ(box->title());
  return "";
}

QRect InWindow(const QWidget* widget, const QWidget* window) {
  return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// Every text the window shows fits its control, and no control runs into another one or out of
// its container. Returns what does not.
std::vector<std::string> Clipped(const QWidget* window) {
  std::vector<std::string> faults;
  const auto name = [](const QWidget* w) { return w->objectName().toStdString(); };
  std::vector<const QWidget*> leaves;
  for (const QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window) || w->objectName().isEmpty()) continue;
    const QFontMetrics metrics(w->font());
    const QRect inside = w->parentWidget()->rect();
    if (!inside.contains(w->geometry())) faults.push_back(name(w) + " leaves its container");
    if (auto* label = qobject_cast<const QLabel*>(w)) {
      const auto* status = qobject_cast<const TStatusLabel*>(label);
      int widest = 0;
      for (const QString& line :
           (status != nullptr ? status->ShownText() : label->text()).split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
      }
      if (widest > label->contentsRect().width()) {
        faults.push_back(name(w) + " cuts \"" + label->text().toStdString() + "\"");
      }
      leaves.push_back(w);
    } else if (auto* button = qobject_cast<const QPushButton*>(w)) {
      const int room = button->width() - button->style()->pixelMetric(QStyle::PM_ButtonMargin) -
                       2 * button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
      if (metrics.horizontalAdvance(button->text()) > room) {
        faults.push_back(name(w) + " cuts \"" + button->text().toStdString() + "\"");
      }
      leaves.push_back(w);
    } else if (auto* combo = qobject_cast<const QComboBox*>(w)) {
      QStyleOptionComboBox option;
      option.initFrom(combo);
      option.editable = combo->isEditable();
      const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxEditField, combo);
      for (int i = 0; i < combo->count(); ++i) {
        if (metrics.horizontalAdvance(combo->itemText(i)) > field.width()) {
          faults.push_back(name(w) + " cuts \"" + combo->itemText(i).toStdString() + "\"");
        }
      }
      leaves.push_back(w);
    } else if (auto* group = qobject_cast<const QGroupBox*>(w)) {
      QStyleOptionGroupBox option;
      option.initFrom(group);
      option.text = group->title();
      option.subControls = QStyle::SC_GroupBoxLabel;
      const QRect title = group->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                         QStyle::SC_GroupBoxLabel, group);
      if (metrics.horizontalAdvance(group->title()) > title.width() ||
          !group->rect().contains(title)) {
        faults.push_back(name(w) + " cuts \"" + group->title().toStdString() + "\"");
      }
    } else if (!w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty()) {
      continue;  // a panel: its children are checked
    } else {
      leaves.push_back(w);
    }
  }
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    for (std::size_t j = i + 1; j < leaves.size(); ++j) {
      if (leaves[i]->isAncestorOf(leaves[j]) || leaves[j]->isAncestorOf(leaves[i])) continue;
      if (InWindow(leaves[i], window).intersects(InWindow(leaves[j], window))) {
        faults.push_back(name(leaves[i]) + " runs into " + name(leaves[j]));
      }
    }
  }
  return faults;
}

// A sign with every speed a model may list, long custom names and a long port name.
const char kWideModel[] =
    "[BasicParameters]\nName=Sign\nWidth=16\nRows=2\nDefault1=a\nDefault2=b\n"
    "[PortsConfig]\nBaudRate=256000,115200,57600,9600\nByteSize=5,8,7\nStopBits=1.5,2\n"
    "[CustomCmd]\nClear=27,67\nBrightness=27,66,15\n";

TEST(WindowLanguage, CaptionsBoxesAndFitInEachLanguage) {
  for (const Captions& language : kLanguages) {
    SCOPED_TRACE(language.Lang);
    const Language chosen(language.Lang);
    WindowFolders folders;
    BoxRecorder boxes;
    folders.WriteModel("wide.ini", kWideModel);
    {
      // No port at all: the list's "none" entry.
      Tmain w(folders.Options());
      ShowWindow(w);
      EXPECT_EQ(FromQ(w.ComboBox1->itemText(0)), U(language.NoPort));
    }
    TestPty pty(folders.Ports, "ledsim");
    ASSERT_TRUE(pty.Ok());
    Tmain w(folders.Options());
    ShowWindow(w);
    for (std::size_t i = 0; i < std::size(kCaptioned); ++i) {
      auto* control = w.findChild<QWidget*>(QString::fromLatin1(kCaptioned[i]));
      ASSERT_NE(control, nullptr) << kCaptioned[i];
      EXPECT_EQ(CaptionOf(control), U(language.Controls[i])) << kCaptioned[i];
    }
    for (const std::string& fault : Clipped(&w)) ADD_FAILURE() << fault;
    // The monitor shown below the fixed layout, with a line in it.
    QTest::mouseClick(w.BtnMonitor, Qt::LeftButton);
    ASSERT_TRUE(w.PanelMonitor->isVisible());
    w.PanelMonitor->Record({0, false,
                            "\x1b"
                            "QA\xBB\xB6\xD3\xAD",
                            0});
    w.PanelMonitor->Flush();
    for (const std::string& fault : Clipped(&w)) ADD_FAILURE() << "monitor shown: " << fault;
    QStringList menu;
    for (const char* caption : language.MonitorMenu) menu << QString::fromUtf8(caption);
    EXPECT_EQ(ContextMenuCaptions(w.PanelMonitor->MemoMonitor->viewport(), QPoint(5, 5)), menu);
    QTest::mouseClick(w.BtnMonitor, Qt::LeftButton);

    // The close refusal while a send runs, and the stop caption it leaves.
    boxes.Clear();
    w.enablecontrol(false);
    EXPECT_FALSE(w.close());
    EXPECT_EQ(boxes.Boxes(),
              (std::vector<BoxRecorder::Box>{{U(language.ErrorTitle), U(language.StopFirst)}}));
    w.enablecontrol(true);
  }
}

// The status lines above the command row: a port line that would take three lines (a long path),
// its short line settings, and the step line with the note of a model left out, all in the room
// left of the buttons and above "Command:"; a speed of seven digits in the "BaudRate:" list.
TEST(WindowLanguage, AlongPortLineAndTheStepLineFitAboveTheCommandRow) {
  for (const Captions& language : kLanguages) {
    SCOPED_TRACE(language.Lang);
    const Language chosen(language.Lang);
    WindowFolders folders;
    BoxRecorder boxes;
    folders.WriteModel("wide.ini",
                       "[BasicParameters]\nName=Wide\n[PortsConfig]\nBaudRate=4000000,115200\n"
                       "ByteSize=8\nStopBits=1\n");
    ASSERT_EQ(mkfifo((folders.Models + "/left-out.ini").c_str(), 0600), 0);
    TestPty pty(folders.Ports,
                "virtual-display-with-a-rather-long-name-for-testing-the-port-line-" +
                    std::string(40, 'x'));
    ASSERT_TRUE(pty.Ok());
    Tmain w(folders.Options());
    ShowWindow(w);
    ASSERT_TRUE(w.wk_comm().Connected());
    ASSERT_TRUE(w.Label4->isVisible());  // the left-out note
    ASSERT_TRUE(w.LineSettings->isVisible());
    EXPECT_EQ(Text(w.LineSettings), "4000000 8N1");
    for (const int speed : {0, 1}) {
      w.ComboBox5->setCurrentIndex(speed);
      for (const std::string& fault : Clipped(&w)) {
        // The port box scrolls a long path, and its list shows it whole.
        if (fault.starts_with("ComboBox1 cuts")) continue;
        ADD_FAILURE() << fault;
      }
      // Above the command row (the group box below it holds no leaf of Panel1 to run into).
      const int commandRow = std::min({w.Label3->y(), w.ComboBox3->y(), w.BtnSend->y()});
      for (const QWidget* line : {static_cast<QWidget*>(w.Label2), static_cast<QWidget*>(w.Label4),
                                  static_cast<QWidget*>(w.LineSettings)}) {
        EXPECT_LE(line->geometry().bottom(), commandRow) << line->objectName().toStdString();
      }
    }
    // What does not fit is cut with "…", and the whole port line is its tool tip.
    EXPECT_TRUE(w.Label2->toolTip().contains(QString::fromStdString(pty.Link())));
  }
}

}  // namespace
