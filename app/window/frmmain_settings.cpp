// Tmain: the port line's short form of the line settings, and the choices remembered between
// runs (remembered.h).
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <algorithm>

#include "app/apptext.h"
#include "app/window/comboitems.h"
#include "app/window/frmmain.h"
#include "app/window/frmmain_layout.h"
#include "app/window/qtext.h"
#include "serial/CPort.h"
#include "serial/devicecheck.h"

using namespace frmmain_layout;

namespace {

// "9600 8N1": speed, data bits, parity (always none here), stop bits, as the port has them.
AnsiString ShortLineSettings(const TComPort& port) {
  const int speed =
      port.BaudRate() == brCustom ? port.CustomBaudRate() : BaudRateSpeed(port.BaudRate());
  const int dataBits = 5 + static_cast<int>(port.DataBits());
  const char* stop = port.StopBits() == sbOneStopBit     ? "1"
                     : port.StopBits() == sbOne5StopBits ? "1.5"
                                                         : "2";
  return std::to_string(speed) + " " + std::to_string(dataBits) + "N" + stop;
}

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
  Label2->adjustSize();
  LineSettings->setText(open ? ToQ(ShortLineSettings(*wk_comm_)) : QString());
  LineSettings->adjustSize();
  LineSettings->setVisible(open);
  PlaceLineSettings();
}

AnsiString Tmain::ShowPortKept() {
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
  return ShortLineSettings(port);
}

void Tmain::PlaceLineSettings() {
  // Beside the status when it leaves room before the buttons, else on the line under it.
  const int right = kFirstButtonLeft - kStatusGap;
  int left = Label2->x() + Label2->width() + kStatusGap;
  int top = Label2->y() + Label2->height() - LineSettings->height();
  if (left + LineSettings->width() > right) {
    left = Label2->x();
    top = Label2->y() + Label2->height();
  }
  LineSettings->move(left, std::max(Label2->y(), top));
  const int below = LineSettings->isVisible() ? LineSettings->y() + LineSettings->height()
                                              : Label2->y() + Label2->height();
  Label4->move(Label4->x(), std::max({kDesignLabel4Top, Label2->y() + Label2->height(), below}));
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
  now.Found = true;
  if (now == remembered_ || options_.RememberFile.empty() || keepRememberedFile_) return;
  SaveRemembered(options_.RememberFile, now);
  remembered_ = now;
}
