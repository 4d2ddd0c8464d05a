// Tmain: opening the port with the settings of the four port lists.
#include <QComboBox>
#include <QLabel>

#include "app/ports.h"
#include "app/uihooks.h"
#include "app/window/comboitems.h"
#include "app/window/frmmain.h"
#include "app/window/qtext.h"
#include "serial/CPort.h"

void Tmain::ComboBox1Change() { opencomm(); }

void Tmain::opencomm() {
  const AnsiString baudText = ComboText(ComboBox5);
  const AnsiString dataBitsText = ComboText(ComboBox4);
  const AnsiString stopBitsText = ComboText(ComboBox7);
  if (!PortSettingsNumeric(baudText, dataBitsText, stopBitsText)) {
    uihooks::ShowMessageBox("ERROR", "Config error!");
    return;
  }
  const AnsiString port = ComboText(ComboBox1);
  try {
    ApplyPortSettings(*wk_comm_, port, baudText, dataBitsText, stopBitsText);
  } catch (const std::exception&) {
    Label2->setText(ToQ("port:" + port + " closed"));
    Label2->adjustSize();
    uihooks::ShowMessageBox("ERROR", port + Gbk("port error！"));
    return;
  }
  Label2->setText(ToQ("Port:" + port + " opened"));
  Label2->adjustSize();
}
