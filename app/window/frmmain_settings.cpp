// Tmain: the port line's short form of the line settings, and the choices remembered between
// runs (remembered.h).
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

#include "app/apptext.h"
#include "app/portopener.h"
#include "app/window/comboitems.h"
#include "app/window/frmmain.h"
#include "app/window/frmmain_layout.h"
#include "app/window/qtext.h"
#include "app/window/statuslabel.h"
#include "serial/CPort.h"
#include "serial/devicecheck.h"

using namespace frmmain_layout;

namespace {

// Selects the entry of a pick-only list whose text is text; false when there is none.
bool SelectEntry(QComboBox* list, const AnsiString& text) {
  const int index = list->findText(ToQ(text), Qt::MatchExactly);
  if (index < 0 || FromQ(list->itemText(index)) != text) return false;
  list->setCurrentIndex(index);
  return true;
}

}  // namespace

void Tmain::SetPortLine(const AnsiString& status, bool open) {
  Label2->setText(ToQ(status));
  Label2->setToolTip(ToQ(status));  // whole, should the line have to cut it
  LineSettings->setText(open ? ToQ(ShortLineSettings(*wk_comm_)) : QString());
  LineSettings->adjustSize();
  LineSettings->setVisible(open);
  PlaceLineSettings();
}

void Tmain::ShowPortKept() {
  const TComPort& port = *wk_comm_;
  const int speed =
      port.BaudRate() == brCustom ? port.CustomBaudRate() : BaudRateSpeed(port.BaudRate());
  {
    const QSignalBlocker block5(ComboBox5), block4(ComboBox4), block7(ComboBox7);
    SelectEntry(ComboBox5, std::to_string(speed));
    SelectEntry(ComboBox4, std::to_string(5 + static_cast<int>(port.DataBits())));
    SelectEntry(ComboBox7, port.StopBits() == sbOneStopBit     ? "1"
                           : port.StopBits() == sbOne5StopBits ? "1.5"
                                                               : "2");
  }
  SetPortLine(AppTextF("Port:%s opened", {openName_.empty() ? port.Port() : openName_}), true);
}

void Tmain::PlaceLineSettings() {
  // Sizing the lines resizes them, which calls here again: once is enough.
  if (placingLines_) return;
  placingLines_ = true;
  auto* const port = static_cast<TStatusLabel*>(Label2);
  auto* const step = static_cast<TStatusLabel*>(Label4);
  // The two status lines share the room left of the buttons and above the command row. The port
  // line takes what it needs of it but one line, which stays for the step line; the short line
  // settings stand beside the port line's last line, so the port line is broken narrower for them.
  const int right = kFirstButtonLeft - kStatusGap;
  const int commandRow = std::min({Label3->y(), ComboBox3->y(), BtnSend->y()});
  const int lineHeight = std::max(1, Label2->fontMetrics().lineSpacing());
  const int lines = std::max(2, (commandRow - Label2->y()) / lineHeight);
  const int settingsRoom = LineSettings->isVisible() ? LineSettings->width() + kStatusGap : 0;
  port->SetRoom(right - Label2->x() - settingsRoom, lines - 1);
  Label2->adjustSize();
  const int portBottom = Label2->y() + Label2->height();
  LineSettings->move(Label2->x() + Label2->width() + kStatusGap,
                     std::max(Label2->y(), portBottom - LineSettings->height()));
  const int stepTop = std::max(kLabel4Top, portBottom);
  step->SetRoom(right - Label4->x(), std::max(1, (commandRow - stepTop) / lineHeight));
  Label4->adjustSize();
  Label4->move(Label4->x(), stepTop);
  placingLines_ = false;
}

void Tmain::RestoreRemembered() {
  if (!restorePending_) return;
  restorePending_ = false;
  // Only for the remembered model: another model's lists and port stay at their first entries.
  if (SelectedModel() != remembered_.Model) return;
  {
    const QSignalBlocker block5(ComboBox5), block4(ComboBox4), block7(ComboBox7);
    SelectEntry(ComboBox5, remembered_.BaudRate);
    SelectEntry(ComboBox4, remembered_.DataBits);
    SelectEntry(ComboBox7, remembered_.StopBits);
  }
  if (!remembered_.Address.empty()) EditAddress->setText(ToQ(remembered_.Address));
  if (remembered_.Port.empty()) return;
  const QSignalBlocker block(ComboBox1);
  const int index = ComboBox1->findText(ToQ(remembered_.Port), Qt::MatchExactly);
  if (index >= 0 && FromQ(ComboBox1->itemText(index)) == remembered_.Port) {
    ComboBox1->setCurrentIndex(index);
  } else if (serial::DeviceIdentity(remembered_.Port) != 0) {
    // A name typed by hand that still leads to a device.
    ComboBox1->setEditText(ToQ(remembered_.Port));
  }
}

void Tmain::Remember() {
  TRemembered now;
  now.Model = SelectedModel();
  now.Port = ComboText(ComboBox1);
  now.BaudRate = ComboText(ComboBox5);
  now.DataBits = ComboText(ComboBox4);
  now.StopBits = ComboText(ComboBox7);
  now.Address = FromQ(EditAddress->text());
  now.NetworkPorts = networkPorts_;
  now.Found = true;
  if (now == remembered_ || options_.RememberFile.empty() || keepRememberedFile_) return;
  SaveRemembered(options_.RememberFile, now);
  remembered_ = now;
}
