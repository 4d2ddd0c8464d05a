// Tmain: opening the port with the settings of the four port lists.
#include <QComboBox>
#include <QLabel>

#include "app/portadvice.h"
#include "app/ports.h"
#include "app/uihooks.h"
#include "app/window/comboitems.h"
#include "app/window/frmmain.h"
#include "app/window/qtext.h"
#include "serial/CPort.h"

void Tmain::ComboBox1Change() { opencomm(); }

void Tmain::ComboBox1Commit() {
  if (ComboText(ComboBox1) != triedPort_) opencomm();
}

void Tmain::opencomm() {
  const AnsiString baudText = ComboText(ComboBox5);
  const AnsiString dataBitsText = ComboText(ComboBox4);
  const AnsiString stopBitsText = ComboText(ComboBox7);
  const AnsiString port = ComboText(ComboBox1);
  triedPort_ = port;
  try {
    // A setting beyond the floating range ("1e5000") fails the numeric check with an overflow:
    // that is a port choice that cannot be used, reported like any other port failure.
    if (!PortSettingsNumeric(baudText, dataBitsText, stopBitsText)) {
      uihooks::ShowMessageBox(AppText("ERROR"), AppText("Config error!"));
      return;
    }
    ApplyPortSettings(*wk_comm_, port, baudText, dataBitsText, stopBitsText);
  } catch (const std::exception&) {
    NoteOpened(AnsiString());  // a failed choice is closed, not lost
    SetPortLine(AppTextF("port:%s closed", {port}), false);
    // After the message, on a line of its own, the system's description and what to do.
    const AnsiString advice =
        PortErrorAdviceOf(std::current_exception(), port, &options_.PortRoots);
    uihooks::ShowMessageBox(AppText("ERROR"), AppTextF("%sport error！", {port}) +
                                                  (advice.empty() ? "" : "\n" + advice));
    return;
  }
  NoteOpened(port);
  SetPortLine(AppTextF("Port:%s opened", {port}), true);
  Remember();
}
