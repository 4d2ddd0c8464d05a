#include "app/window/frmmain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QFont>
#include <QFontInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <algorithm>

#include "app/apptext.h"
#include "app/commandsender.h"
#include "app/modelfolders.h"
#include "app/uihooks.h"
#include "app/window/comboitems.h"
#include "app/window/errordisplay.h"
#include "app/window/frmmain_layout.h"
#include "app/window/qtext.h"
#include "app/window/rowedit.h"
#include "app/window/sendmonitor.h"
#include "app/window/sendstatus.h"
#include "app/window/statuslabel.h"
#include "app/window/textfit.h"
#include "app/window/windowicon.h"
#include "app/window/windowreads.h"
#include "app/window/windowrows.h"
#include "app/window/windowsendobserver.h"
#include "app/window/windowservices.h"
#include "serial/CPort.h"
#include "serial/netplatform.h"
#include "support/programpath.h"

using namespace frmmain_layout;

namespace {

// The large row font: "MS Sans Serif" with the GB2312 character set, the font the rows are sized
// for. Qt has no character sets; the same wish is the named family followed by families that write
// simplified Chinese, by name (asking the font database which fonts cover a writing system reads
// every installed font and costs tens of milliseconds at start). Qt's own fallback covers a machine
// that has none of them. The rows are drawn unhinted: at this size hinting changes nothing one can
// see, while the auto-hinter's first use of a font sorts every glyph of it by script, millions of
// instructions for a Chinese font at every start.
QFont RowFont() {
  static const QStringList families = {
      QStringLiteral("MS Sans Serif"),       QStringLiteral("Noto Sans CJK SC"),
      QStringLiteral("Source Han Sans SC"),  QStringLiteral("WenQuanYi Micro Hei"),
      QStringLiteral("WenQuanYi Zen Hei"),   QStringLiteral("AR PL UMing CN"),
      QStringLiteral("Droid Sans Fallback"),
  };
  QFont font(families.first());
  font.setFamilies(families);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(kRowFontPixels);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

// The window's font: "MS Sans Serif", 11 pixels. Where it is missing, Latin text takes the
// desktop's own family, and Chinese text (model names, the Chinese captions) the family the rows
// write Chinese with, which they load anyway: the desktop's own choice for small Chinese text can
// be a bitmap font whose loading alone costs milliseconds at every start. Both are named as the
// font database resolved them, so that the names match in any language of the desktop. Unhinted,
// as the rows are: hinting the shared Chinese face here would cost what the rows save.
QFont WindowFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setFamilies(
      {font.family(), QFontInfo(QApplication::font()).family(), QFontInfo(RowFont()).family()});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(kWindowFontPixels);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(left, top);
  label->adjustSize();
  return label;
}

// A status line at left, top with the room up to the first button (Button1 at 277).
QLabel* MakeStatusLabel(QWidget* parent, const char* name, int left, int top) {
  auto* label =
      new TStatusLabel(QString::fromLatin1(name), kFirstButtonLeft - left - kStatusGap, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->move(left, top);
  label->adjustSize();
  return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, int left,
                        int top, int width, int height) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  button->setGeometry(left, top, width, height);
  return button;
}

QComboBox* MakeCombo(QWidget* parent, const char* name, bool editable, int left, int top,
                     int width) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QString::fromLatin1(name));
  if (editable) {  // a list is pick-only from the start; making it so again costs a style pass
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
  }
  combo->setGeometry(left, top, width, kComboHeight);
  return combo;
}

TRowEdit* MakeRowEdit(QWidget* parent, const char* name, const AnsiString& text, int left, int top,
                      int width, int height) {
  auto* edit = new TRowEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setFont(RowFont());
  edit->setGeometry(left, top, width, height);
  edit->SetBytes(text);
  return edit;
}

QFrame* MakePanel(QWidget* parent, const char* name) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  return panel;
}

// The status line's note for a character that a row box refused: the character with its code.
QString RefusedCharacterNote(const QString& character) {
  const uint code = character.size() == 2 ? QChar::surrogateToUcs4(character[0], character[1])
                                          : character[0].unicode();
  const QString hex = QStringLiteral("%1").arg(code, 4, 16, QLatin1Char('0')).toUpper();
  const QString shown = character + QStringLiteral(" (U+") + hex + QStringLiteral(")");
  return Tr("Not typed: %s has no GBK code, so it cannot be sent.")
      .replace(QStringLiteral("%s"), shown);
}

const QEvent::Type kTabRequestEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// The Tab key press that Enter and Down post for later handling.
class TabRequestEvent : public QEvent {
 public:
  explicit TabRequestEvent(bool backward) : QEvent(kTabRequestEvent), Backward(backward) {}
  const bool Backward;
};

}  // namespace

TmainOptions TmainOptions::Default() {
  TmainOptions options;
  options.ModelFolder = ProgramFolder();
  options.UserModelFolder = displaymodel::UserModelFolder();
  options.PortRoots = CurrentPortRoots();
  options.RememberFile = DefaultRememberedFile();
  return options;
}

Tmain::Tmain(const TmainOptions& options, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      options_(options),
      wk_comm_(std::make_unique<TComPort>(options.Platform)) {
  windowservices::InstallEventLoopHooks();
  setObjectName(QStringLiteral("main"));
  setWindowTitle(QStringLiteral("main"));
  setWindowIcon(WindowIcon());
  setFont(WindowFont());
  setFixedSize(kClientWidth, kClientHeight);
  CreateControls();
  status_ = new TSendStatus(Label4, this);
  reads_ = std::make_unique<TWindowReads>(*wk_comm_, *PanelMonitor, nullptr);
  observer_ =
      std::make_unique<TWindowSendObserver>(*PanelMonitor, *status_, portLost_, reads_.get());
  portCheck_ = new QTimer(this);
  portCheck_->setInterval(kPortCheckMs);
  connect(portCheck_, &QTimer::timeout, this,
          [this] { errordisplay::RunGuarded([this] { CheckPort(); }); });
  SetTabOrder();
  ConnectHandlers();
  qApp->installEventFilter(this);
  CentreOnScreen();
}

Tmain::~Tmain() {
  if (QCoreApplication::instance() != nullptr) qApp->removeEventFilter(this);
  demorun_ = false;
  if (engine_) engine_->Stop();
  JoinWorker();
  // The port closes before its reader goes: its event thread, which calls the reader, ends first.
  if (wk_comm_->Connected()) wk_comm_->ClosePort();
  reads_.reset();
}

void Tmain::CreateControls() {
  // The top panel with the four row edit boxes.
  Panel2 = MakePanel(this, "Panel2");
  Panel2->setGeometry(0, 0, kClientWidth, kPanel2Height);
  Edit1 = MakeRowEdit(Panel2, "Edit1", "", 32, 8, 705, 70);
  Edit1->SetByteLimit(20);
  Edit2 = MakeRowEdit(Panel2, "Edit2", "Edit2", 32, 96, 121, 70);
  Edit3 = MakeRowEdit(Panel2, "Edit3", "Edit3", 32, 176, 121, 70);
  Edit4 = MakeRowEdit(Panel2, "Edit4", "Edit4", 32, 256, 121, 70);

  // The panel below it with everything else.
  Panel1 = MakePanel(this, "Panel1");
  Panel1->setGeometry(0, kPanel2Height, kClientWidth, kClientHeight - kPanel2Height);
  // The two status lines share the room left of the buttons; the step line stays under the port
  // line however many lines that takes.
  Label2 = MakeStatusLabel(Panel1, "Label2", 40, 8);
  Label4 = MakeStatusLabel(Panel1, "Label4", 40, kLabel4Top);
  LineSettings = MakeLabel(Panel1, "LineSettings", QString(), 40, 8);
  LineSettings->hide();
  for (QLabel* line : {Label2, Label4}) {
    connect(static_cast<TStatusLabel*>(line), &TStatusLabel::Resized, this,
            [this] { PlaceLineSettings(); });
  }
  Label4->hide();
  Button1 = MakeButton(Panel1, "Button1", Tr("Send Content"), kFirstButtonLeft, 8, 120, 35);
  Button2 = MakeButton(Panel1, "Button2", Tr("Auto Demo"), 429, 8, 120, 35);
  Button3 = MakeButton(Panel1, "Button3", Tr("Close"), 581, 8, 120, 35);
  Label3 = MakeLabel(Panel1, "Label3", Tr("Command:"), 31, 56);
  ComboBox3 = MakeCombo(Panel1, "ComboBox3", false, 95, 52, 569);
  BtnSend = MakeButton(Panel1, "BtnSend", Tr("Send"), 671, 50, 51, 25);
  // "Monitor" ends where "Send" ends in the fixed layout; "Send" keeps its size beside it and
  // the command list gives up the room.
  BtnMonitor = MakeButton(Panel1, "BtnMonitor", Tr("Monitor"), 0, 50, 0, 25);
  BtnMonitor->setCheckable(true);
  {
    const int sendRight = BtnSend->geometry().right() + 1;
    const int width = std::max(BtnSend->width() + 13, FittingButtonWidth(BtnMonitor));
    BtnMonitor->setGeometry(sendRight - width, 50, width, 25);
    const int comboGap = BtnSend->x() - (ComboBox3->x() + ComboBox3->width());
    BtnSend->move(BtnMonitor->x() - kMonitorButtonGap - BtnSend->width(), BtnSend->y());
    ComboBox3->resize(BtnSend->x() - comboGap - ComboBox3->x(), ComboBox3->height());
  }

  GroupBox1 = new QGroupBox(Tr("PortsConfig"), Panel1);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(13, 84, 391, 150);
  Label25 = MakeLabel(GroupBox1, "Label25", Tr("Type:"), 27, 34);
  ComboBox2 = MakeCombo(GroupBox1, "ComboBox2", false, 73, 30, 297);
  Label1 = MakeLabel(GroupBox1, "Label1", Tr("Ports:"), 30, 68);
  // The port list starts under the model list, not at 147: a virtual port's path is longer than
  // the 223 pixels of the fixed layout hold.
  ComboBox1 = MakeCombo(GroupBox1, "ComboBox1", true, 73, 64, 297);
  Label22 = MakeLabel(GroupBox1, "Label22", Tr("BaudRate:"), 14, 108);
  ComboBox5 = MakeCombo(GroupBox1, "ComboBox5", false, 74, 104, 64);
  Label23 = MakeLabel(GroupBox1, "Label23", Tr("DataBits:"), 148, 108);
  ComboBox4 = MakeCombo(GroupBox1, "ComboBox4", false, 195, 104, 57);
  Label27 = MakeLabel(GroupBox1, "Label27", Tr("StopBtis:"), 265, 108);
  ComboBox7 = MakeCombo(GroupBox1, "ComboBox7", false, 313, 104, 57);

  GroupBox2 = new QGroupBox(Tr("简介"), Panel1);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  GroupBox2->setGeometry(436, 84, 281, 150);
  Memo1 = new QPlainTextEdit(QStringLiteral("Memo1"), GroupBox2);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(6, 20, 267, 117);
  // A memo that does not want tabs: Tab (and the Tab that Enter posts) moves the focus on.
  Memo1->setTabChangesFocus(true);
  CreateAddressControls();

  // The monitor panel, below Panel1 when shown.
  PanelMonitor = new TSendMonitor(this);
  PanelMonitor->hide();

  // Captions in the operator's language may be wider than the English the layout is sized for.
  FitRow({{Label3, ComboBox3}}, true);
  FitRow({{Label25, ComboBox2}}, true);
  FitRow({{Label1, ComboBox1}}, true);
  FitSettingLists();
}

void Tmain::FitSettingLists() {
  // From the fixed places each time, so a model with shorter entries gives the room back.
  const auto layOut = [this](int speedWidth, int dataBitsWidth, int stopBitsWidth) {
    const struct {
      QLabel* Caption;
      QComboBox* List;
      int CaptionLeft, ListLeft, ListWidth;
    } row[] = {{Label22, ComboBox5, 14, 74, speedWidth},
               {Label23, ComboBox4, 148, 195, dataBitsWidth},
               {Label27, ComboBox7, 265, 313, stopBitsWidth}};
    for (const auto& place : row) {
      place.Caption->move(place.CaptionLeft, place.Caption->y());
      place.List->setGeometry(place.ListLeft, place.List->y(), place.ListWidth,
                              place.List->height());
    }
    FitRow({{Label22, ComboBox5}, {Label23, ComboBox4}, {Label27, ComboBox7}}, false);
    return ComboBox7->x() + ComboBox7->width();
  };
  const int fixedRight = layOut(kSpeedListWidth, kBitsListWidth, kBitsListWidth);
  const int speedWidth = FittingListWidth(ComboBox5);
  if (speedWidth <= kSpeedListWidth) return;
  // The speeds need more: the row may reach the group box's right margin, and the other two lists
  // give back what they do not need when it would go further.
  const int right = std::max(fixedRight, GroupBox1->width() - kGroupBoxRightGap);
  int dataBitsWidth = kBitsListWidth;
  int stopBitsWidth = kBitsListWidth;
  int excess = layOut(speedWidth, dataBitsWidth, stopBitsWidth) - right;
  for (auto [list, width] : {std::pair{ComboBox7, &stopBitsWidth}, {ComboBox4, &dataBitsWidth}}) {
    const int take = std::clamp(*width - FittingListWidth(list), 0, std::max(excess, 0));
    *width -= take;
    excess -= take;
  }
  layOut(speedWidth, dataBitsWidth, stopBitsWidth);
}

void Tmain::SetTabOrder() {
  // Panel1 before Panel2; inside Panel1 the buttons, the command list, "Send", then the two group
  // boxes with their own controls in order (the address in the second group's title line first).
  QWidget* const order[] = {Button1,   Button2,   Button3,   ComboBox3, BtnSend,     ComboBox2,
                            ComboBox1, ComboBox5, ComboBox4, ComboBox7, EditAddress, Memo1,
                            Edit1,     Edit2,     Edit3,     Edit4};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    QWidget::setTabOrder(order[i], order[i + 1]);
  }
  // The monitor's controls come after those of the fixed layout.
  QWidget::setTabOrder(Edit4, BtnMonitor);
  QWidget::setTabOrder(BtnMonitor, PanelMonitor->MemoMonitor);
  QWidget::setTabOrder(PanelMonitor->MemoMonitor, PanelMonitor->BtnMonitorClear);
  QWidget::setTabOrder(PanelMonitor->BtnMonitorClear, PanelMonitor->BtnMonitorSave);
}

void Tmain::ConnectHandlers() {
  auto guarded = [this](void (Tmain::*handler)()) {
    return [this, handler] { errordisplay::RunGuarded([&] { (this->*handler)(); }); };
  };
  connect(ComboBox2, &QComboBox::currentIndexChanged, this, guarded(&Tmain::ComboBox2Change));
  // A pick from the port list opens at once; a typed name is opened when the operator is done
  // typing (Enter, or the list losing the focus: see FormKeyDown and eventFilter).
  connect(ComboBox1, &QComboBox::activated, this, guarded(&Tmain::ComboBox1Change));
  connect(ComboBox4, &QComboBox::currentIndexChanged, this, guarded(&Tmain::ComboBox1Change));
  connect(ComboBox5, &QComboBox::currentIndexChanged, this, guarded(&Tmain::ComboBox1Change));
  connect(ComboBox7, &QComboBox::currentIndexChanged, this, guarded(&Tmain::ComboBox1Change));
  connect(Button1, &QPushButton::clicked, this, guarded(&Tmain::Button1Click));
  connect(BtnSend, &QPushButton::clicked, this, guarded(&Tmain::BtnSendClick));
  connect(Button2, &QPushButton::clicked, this, guarded(&Tmain::Button2Click));
  connect(Button3, &QPushButton::clicked, this, guarded(&Tmain::Button3Click));
  connect(BtnMonitor, &QPushButton::toggled, this,
          [this](bool shown) { errordisplay::RunGuarded([&] { BtnMonitorClick(shown); }); });
  TRowEdit* const rows[] = {Edit1, Edit2, Edit3, Edit4};
  sendRows_ = std::make_unique<TWindowRows>(rows, this);
  for (TRowEdit* edit : rows) {
    connect(edit, &TRowEdit::CharacterRefused, this, [this](const QString& character) {
      errordisplay::RunGuarded([&] { status_->Note(RefusedCharacterNote(character)); });
    });
    connect(edit, &QLineEdit::textEdited, this, [this] { status_->ClearNote(); });
  }
}

// ---- first showing ----

void Tmain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  errordisplay::RunGuarded([this] { FormShow(); });
}

void Tmain::FormShow() {
  // The remembered choices, read once: the network ports for the port list and the model, port
  // and settings to restore.
  remembered_ = LoadRemembered(options_.RememberFile);
  FillPortList();
  StartPortWatch();
  portCheck_->start();
  const bool listed = FillModelList();
  const int startModel = AddStartModel();
  if (!listed && startModel < 0) {
    uihooks::ShowMessageBox(AppText("ERROR"), AppText("Configuration file not found!"));
    // Closing from inside the showing is left to the event loop, as a posted close.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    return;
  }
  // Rows 2 to 4 take the size and left edge of row 1 and stack directly beneath it.
  TRowEdit* above = Edit1;
  for (TRowEdit* edit : {Edit2, Edit3, Edit4}) {
    edit->setGeometry(Edit1->x(), above->y() + above->height(), Edit1->width(), Edit1->height());
    above = edit;
  }
  // The command line's model, else the remembered model when it is still listed, else the first
  // one. The remembered settings apply only to the remembered model.
  int model = startModel;
  if (remembered_.Found) {
    int rememberedModel = -1;
    for (int i = 0; i < inilist_.Count() && rememberedModel < 0; ++i) {
      if (inilist_.Item(i) == remembered_.Model) rememberedModel = i;
    }
    if (model < 0) model = rememberedModel;
    restorePending_ = rememberedModel >= 0 && rememberedModel == model;
    keepRememberedFile_ = rememberedModel < 0;
  }
  startPortPending_ = !options_.StartPort.empty();
  // What the command line chose is not remembered as the operator's choice.
  if (startModel >= 0 || startPortPending_) keepRememberedFile_ = true;
  {
    const QSignalBlocker block(ComboBox2);
    ComboBox2->setCurrentIndex(std::max(model, 0));
  }
  ComboBox2Change();
  keepRememberedFile_ = false;
}

// ---- layout ----

void Tmain::LayoutRows() {
  int rows = 0;
  int row = 2;
  for (TRowEdit* edit : {Edit2, Edit3, Edit4}) {
    const bool visible = rowcount_ >= row++;
    edit->setVisible(visible);
    if (visible) rows += edit->height();
  }
  const int panel2Height = kPanel2BaseHeight + rows;
  const int clientHeight = kOuterBaseHeight + rows - kFrameHeight;
  Panel2->setGeometry(0, 0, kClientWidth, panel2Height);
  Panel1->setGeometry(0, panel2Height, kClientWidth, clientHeight - panel2Height);
  PlaceMonitor();
}

void Tmain::PlaceMonitor() {
  // The fixed layout ends with Panel1; a shown monitor adds its height below it.
  const int layoutHeight = Panel1->y() + Panel1->height();
  const bool shown = BtnMonitor->isChecked();
  setFixedSize(kClientWidth, layoutHeight + (shown ? kMonitorHeight : 0));
  PanelMonitor->setGeometry(0, layoutHeight, kClientWidth, kMonitorHeight);
  PanelMonitor->setVisible(shown);
}

void Tmain::BtnMonitorClick(bool shown) {
  if (shown) PanelMonitor->Flush();
  PlaceMonitor();
}

void Tmain::SetStatusLine(QLabel* label, const AnsiString& text) {
  label->setText(ToQ(text));
  label->adjustSize();
}

void Tmain::CentreOnScreen() {
  QScreen* display = screen();
  if (display == nullptr) display = QGuiApplication::primaryScreen();
  if (display == nullptr) return;
  const QRect area = display->geometry();
  // The outer size, frame included once the window manager has framed the window.
  const QSize outer = frameGeometry().size();
  move(area.x() + (area.width() - outer.width()) / 2,
       area.y() + (area.height() - outer.height()) / 2);
}

// ---- closing ----

void Tmain::closeEvent(QCloseEvent* event) {
  if (opening_) {
    // A network port is connecting: the connect ends now, the close follows the open.
    serial::AbortNetworkOpens();
    closeAfterOpen_ = true;
    event->ignore();
    return;
  }
  bool allowed = false;
  errordisplay::RunGuarded([&] { allowed = FormCloseQuery(); });
  if (allowed) {
    event->accept();
  } else {
    event->ignore();
  }
}

bool Tmain::FormCloseQuery() {
  if (Button1->isEnabled()) return true;
  uihooks::ShowMessageBox(AppText("错误"), AppText("请先停止输出！"));
  Button2Click();
  return false;
}

void Tmain::Button3Click() { close(); }

// ---- keyboard ----

bool Tmain::eventFilter(QObject* watched, QEvent* event) {
  // Keyboard preview: the window sees a key press before the focused control does. Only the
  // first delivery (to the focused control itself) counts, not its propagation to the parents.
  if (event->type() == QEvent::FocusOut && watched->isWidgetType() &&
      (watched == ComboBox1 || watched == ComboBox1->lineEdit())) {
    // Leaving the port box ends the typing; the box's own list popping up or another window
    // taking the focus does not.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
      errordisplay::RunGuarded([this] { ComboBox1Commit(); });
    }
  }
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget == QApplication::focusWidget() && isAncestorOf(widget)) {
      const auto* key = static_cast<QKeyEvent*>(event);
      bool swallowed = false;
      errordisplay::RunGuarded(
          [&] { swallowed = FormKeyDown(widget, key->key(), key->modifiers()); });
      if (swallowed) return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool Tmain::FormKeyDown(QWidget* focused, int key, Qt::KeyboardModifiers modifiers) {
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (enter || key == Qt::Key_Down) {
    if (auto* button = qobject_cast<QAbstractButton*>(focused)) {
      // On a button Enter keeps its meaning: it presses the button. Down is the button's own.
      if (!enter) return false;
      button->click();
      return true;
    }
    // Enter in the port box opens the typed name before the focus moves on.
    if (enter && (focused == ComboBox1 || focused == ComboBox1->lineEdit())) ComboBox1Commit();
    // Posted, so the focus moves only when the key is handled, as a typed Tab would.
    QCoreApplication::postEvent(this, new TabRequestEvent(modifiers.testFlag(Qt::ShiftModifier)));
    return true;
  }
  if (key == Qt::Key_Up) {
    if (focused == Edit2) {
      Edit1->setFocus(Qt::OtherFocusReason);
    } else if (focused == Edit3) {
      Edit2->setFocus(Qt::OtherFocusReason);
    } else if (focused == Edit4) {
      Edit3->setFocus(Qt::OtherFocusReason);
    }
  }
  return false;
}

bool Tmain::event(QEvent* event) {
  if (event->type() == kTabRequestEvent) {
    const bool backward = static_cast<TabRequestEvent*>(event)->Backward;
    QWidget* focused = QApplication::focusWidget();
    QWidget* target = focused != nullptr && isAncestorOf(focused) ? focused : this;
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, backward ? Qt::ShiftModifier : Qt::NoModifier);
    QCoreApplication::sendEvent(target, &tab);
    return true;
  }
  return QWidget::event(event);
}
