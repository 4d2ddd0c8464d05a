// Tmain: the "Ports:" list - filled at the first showing, then kept up to date as devices and
// virtual displays come and go (portlistwatcher.h), each entry with a tool tip that says what the
// port is (DescribePort). After the machine's and the virtual ports come the network ports opened
// before, most recent first (app/networkports.h).
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <utility>

#include "app/apptext.h"
#include "app/networkports.h"
#include "app/portwatch.h"
#include "app/window/comboitems.h"
#include "app/window/errordisplay.h"
#include "app/window/frmmain.h"
#include "app/window/portlistwatcher.h"
#include "app/window/qtext.h"
#include "app/window/sendstatus.h"
#include "support/devicewatch.h"

namespace {

QString Description(const AnsiString& port) {
  QString text;
  const std::vector<AnsiString> network = DescribeNetworkPort(port);
  for (const AnsiString& line : network.empty() ? DescribePort(port) : network) {
    if (!text.isEmpty()) text += '\n';
    text += ToQ(line);
  }
  return text;
}

// The ports found, then the network ports opened before.
TStringList Listed(const TStringList& ports, const std::vector<AnsiString>& network) {
  TStringList all;
  all.CopyItems(ports);
  for (const AnsiString& name : network) all.AddItem(name);
  return all;
}

// Fills combo with the listed ports (or the single "无" when there are none), each with its tool
// tip.
void FillPorts(QComboBox* combo, const TStringList& all) {
  combo->clear();
  if (all.Count() == 0) {
    AddComboItem(combo, AppText("无"));
    return;
  }
  FillComboItems(combo, all);
  for (int i = 0; i < all.Count(); ++i) {
    const QString tip = Description(all.Item(i));
    if (!tip.isEmpty()) combo->setItemData(i, tip, Qt::ToolTipRole);
  }
}

// The list's own tool tip is that of the entry it shows.
void ShowEntryTip(QComboBox* combo) {
  const int index = combo->currentIndex();
  const bool shown = index >= 0 && combo->itemText(index) == combo->currentText();
  combo->setToolTip(shown ? combo->itemData(index, Qt::ToolTipRole).toString() : QString());
}

}  // namespace

void Tmain::FillPortList() {
  // At start the tty class is read from its folder: the same entries under the same rules, without
  // the milliseconds of udev's enumeration on the way to the first showing. Every later reading
  // (after a device event) goes through udev.
  TPortRoots roots = options_.PortRoots;
  roots.Udev = false;
  TStringList ports;
  EnumPortsIn(TrustedRoots(roots), ports);
  networkPorts_ = remembered_.NetworkPorts;
  const QSignalBlocker block(ComboBox1);
  FillPorts(ComboBox1, Listed(ports, networkPorts_));
  ComboBox1->setCurrentIndex(0);
  ShowEntryTip(ComboBox1);
}

void Tmain::RefreshPortList() {
  const AnsiString shown = ComboText(ComboBox1);
  const QString shownText = ComboBox1->currentText();
  QLineEdit* edit = ComboBox1->lineEdit();
  const int cursor = edit ? edit->cursorPosition() : 0;
  TStringList ports;
  EnumPortsIn(TrustedRoots(options_.PortRoots), ports);
  const QSignalBlocker block(ComboBox1);
  const QSignalBlocker blockEdit(edit);
  const TStringList all = Listed(ports, networkPorts_);
  FillPorts(ComboBox1, all);
  // The same entry stays selected; a text without an entry (a typed name, a port that has just
  // gone) stays as it was, without opening anything.
  int index = -1;
  for (int i = 0; i < all.Count() && index < 0; ++i) {
    if (all.Item(i) == shown) index = i;
  }
  if (all.Count() == 0 && shownText == ComboBox1->itemText(0)) index = 0;
  ComboBox1->setCurrentIndex(index);
  if (index < 0 || ComboBox1->currentText() != shownText) ComboBox1->setEditText(shownText);
  if (edit) edit->setCursorPosition(cursor);
  ShowEntryTip(ComboBox1);
}

TPortRoots Tmain::TrustedRoots(TPortRoots roots) {
  // The ports folder is looked at again at every reading, as at start: one that has become
  // writable by others, or a link, may hold links anyone put there, so none of them is listed,
  // and the step line says why until it is safe again.
  const AnsiString why = UnsafePortsFolder(roots.VirtualPorts);
  if (why.empty()) {
    if (portsFolderNoted_) status_->ClearNote();
    portsFolderNoted_ = false;
    return roots;
  }
  status_->Note(ToQ(AppTextF("Virtual ports are not listed: %s", {why})));
  portsFolderNoted_ = true;
  roots.VirtualPorts.clear();
  return roots;
}

void Tmain::StartPortWatch() {
  if (portWatcher_ != nullptr) return;
  std::shared_ptr<devicewatch::TDeviceMonitor> monitor = options_.DeviceMonitor;
  if (!monitor && options_.PortRoots.Udev && options_.PortRoots.SysClassTty == "/sys/class/tty") {
    monitor = devicewatch::MakeUdevMonitor();
  }
  portWatcher_ = new TPortListWatcher(
      std::make_unique<TPortWatch>(options_.PortRoots.VirtualPorts, std::move(monitor)),
      [this] { errordisplay::RunGuarded([this] { RefreshPortList(); }); }, this);
  connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ShowEntryTip(ComboBox1); });
}

void Tmain::NoteNetworkPortOpened(const AnsiString& port) {
  if (NoteNetworkPort(networkPorts_, port)) RefreshPortList();
}
