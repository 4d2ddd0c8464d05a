// Tmain: the send buttons, the demonstration and its worker thread, and the interpreter calls.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "app/commandsender.h"
#include "app/displaymodel.h"
#include "app/uihooks.h"
#include "app/window/comboitems.h"
#include "app/window/errordisplay.h"
#include "app/window/frmmain.h"
#include "app/window/qtext.h"
#include "support/mainthread.h"
#include "support/textrules.h"

void Tmain::sendout(const AnsiString& command) { SendOut(*sendTarget_, command); }

void Tmain::sendtocom(const AnsiString& bytes) { SendToCom(*sendTarget_, bytes); }

void Tmain::enablecontrol(bool flag) {
  QWidget* const controls[] = {GroupBox1, ComboBox1, ComboBox2, ComboBox3, ComboBox4, ComboBox5,
                               ComboBox7, BtnSend,   Button1,   Button2,   Button3};
  for (QWidget* control : controls) control->setEnabled(flag);
}

namespace {

// Disables the controls, sends, and enables them again also when the send ends with an error.
void SendWithControlsDisabled(Tmain& window, const AnsiString& command) {
  window.enablecontrol(false);
  uihooks::ProcessMessages();
  try {
    window.sendout(command);
  } catch (...) {
    window.enablecontrol(true);
    uihooks::ProcessMessages();
    throw;
  }
  window.enablecontrol(true);
  uihooks::ProcessMessages();
}

}  // namespace

void Tmain::Button1Click() {
  const AnsiString command = TrimBlanks(displaymodel::ReadSendCommand(SelectedModel()));
  if (command.empty()) {
    uihooks::ShowMessageBox(AppText("ERROR"), AppText("Command is null!"));
    return;
  }
  SendWithControlsDisabled(*this, command);
}

void Tmain::BtnSendClick() {
  const AnsiString key = displaymodel::CustomKeyOfEntry(ComboText(ComboBox3));
  const AnsiString command = displaymodel::ReadCustomCommand(SelectedModel(), key);
  SendWithControlsDisabled(*this, command);
}

void Tmain::Button2Click() {
  Button2->setEnabled(false);
  uihooks::ProcessMessages();
  if (Button1->isEnabled()) {
    const AnsiString model = SelectedModel();
    JoinWorker();  // an earlier worker that has already re-enabled the controls
    workerFinished_ = false;
    worker_ = std::thread([this, model] { demoworker(model); });
    return;
  }
  demorun_ = false;
  Button2->setText(Tr("AutoDemo"));
}

bool Tmain::DemoWorkerActive() const { return !workerFinished_.load(); }

void Tmain::JoinWorker() { mainthread::JoinDraining(worker_, workerFinished_); }

void Tmain::demoworker(const AnsiString& model) {
  std::exception_ptr error;
  try {
    TStringList keys;
    displaymodel::ReadDemoKeys(model, keys);
    if (keys.Count() == 0) {
      uihooks::ShowMessageBox(AppText("错误"), AppText("演示内容没有定义！"));
    } else {
      demorun_ = true;
      mainthread::Synchronize([this] {
        Button2->setText(Tr("停止"));
        enablecontrol(false);
        Button2->setEnabled(true);  // now the stop button
        Label4->show();
        uihooks::ProcessMessages();
      });
      while (demorun_ && !closing_) {
        for (int i = 0; i < keys.Count() && demorun_ && !closing_; ++i) {
          const AnsiString& key = keys.Item(i);
          const AnsiString command = displaymodel::ReadDemoCommand(model, key);
          mainthread::Synchronize([&] {
            Label4->setText(ToQ(AppTextF("Output:%s  %s", {IntToText(i), key})));
            Label4->adjustSize();
            uihooks::ProcessMessages();
          });
          sendout(command);
        }
      }
    }
  } catch (...) {
    error = std::current_exception();
  }
  // Clean-up, also after an error; an error without a message box of its own is then shown by the
  // general error display, as on the user-interface thread.
  try {
    mainthread::Synchronize([&] {
      enablecontrol(true);
      Label4->hide();
      errordisplay::ShowError(error);
    });
  } catch (...) {
    // Only a failing control update could land here; the worker must still end.
  }
  workerFinished_ = true;
  mainthread::Wake();
}
