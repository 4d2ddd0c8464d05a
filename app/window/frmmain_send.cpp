// Tmain: the send buttons, the demonstration, and the worker thread that runs every send.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "app/apptext.h"
#include "app/displaymodel.h"
#include "app/portadvice.h"
#include "app/uihooks.h"
#include "app/window/comboitems.h"
#include "app/window/errordisplay.h"
#include "app/window/frmmain.h"
#include "app/window/qtext.h"
#include "app/window/rowedit.h"
#include "app/window/sendstatus.h"
#include "app/window/windowreads.h"
#include "app/window/windowrows.h"
#include "app/window/windowsendobserver.h"
#include "serial/CPort.h"
#include "serial/netplatform.h"
#include "support/mainthread.h"
#include "support/textrules.h"

void Tmain::sendout(const AnsiString& command) {
  if (!mainthread::IsMainThread()) {
    (void)engine_->Run(command);
    return;
  }
  TSendEngine engine(SendSetup(), *sendRows_, *observer_);
  (void)engine.Run(command);
}

void Tmain::sendtocom(const AnsiString& bytes) {
  if (!mainthread::IsMainThread()) {
    (void)engine_->Write(bytes);
    return;
  }
  TSendEngine engine(SendSetup(), *sendRows_, *observer_);
  (void)engine.Write(bytes);
}

TSendSetup Tmain::SendSetup() const {
  TSendSetup setup;
  setup.Port = wk_comm_.get();
  setup.RowWidth = rowwidth_;
  setup.Address = AddressOfBox();
  setup.Reply = replyRule_;
  setup.Reader = reads_->Reader();
  return setup;
}

std::vector<QWidget*> Tmain::SwitchedControls() const {
  return {GroupBox1, ComboBox1, ComboBox2, ComboBox3, ComboBox4, ComboBox5,
          ComboBox7, BtnSend,   Button1,   Button2,   Button3,   EditAddress};
}

void Tmain::enablecontrol(bool flag) {
  for (QWidget* control : SwitchedControls()) control->setEnabled(flag);
}

void Tmain::Button1Click() {
  const AnsiString command = TrimBlanks(displaymodel::ReadSendCommand(SelectedModel()));
  if (command.empty()) {
    uihooks::ShowMessageBox(AppText("ERROR"), AppText("Command is null!"));
    return;
  }
  StartSend({SelectedModel(), command, FromQ(Button1->text()), false});
}

void Tmain::BtnSendClick() {
  const AnsiString key = displaymodel::CustomKeyOfEntry(ComboText(ComboBox3));
  const AnsiString command = displaymodel::ReadCustomCommand(SelectedModel(), key);
  StartSend({SelectedModel(), command, key, false});
}

void Tmain::Button2Click() {
  if (opening_) {
    // Stop while a network port connects: the open fails at once and says it was stopped.
    openStopped_ = true;
    serial::AbortNetworkOpens();
    return;
  }
  Button2->setEnabled(false);
  if (Button1->isEnabled()) {
    StartSend({SelectedModel(), AnsiString(), AnsiString(), true});
    return;
  }
  // The stop: the running pause ends now, a write waiting for the device is aborted, and nothing
  // more is written.
  demorun_ = false;
  if (engine_) engine_->Stop();
  Button2->setText(Tr("AutoDemo"));
}

bool Tmain::DemoWorkerActive() const { return !workerFinished_.load(); }

void Tmain::JoinWorker() { mainthread::JoinDraining(worker_, workerFinished_); }

void Tmain::StartSend(const TSendJob& job) {
  JoinWorker();  // an earlier worker that has already re-enabled the controls
  // The width and the address are taken as the send starts; the rows when each is reached.
  engine_ = std::make_unique<TSendEngine>(SendSetup(), *sendRows_, *observer_);
  // The worker starts first, so the window's own update below does not delay the first byte; the
  // worker's calls to the window queue behind this handler, and no input is taken before the
  // controls are disabled: from the click on, nothing else can start until the worker ends.
  workerFinished_ = false;
  observer_->Begin(job.Demo);
  demorun_ = job.Demo;  // the demonstration runs from the click on, until its worker ends
  worker_ = std::thread([this, job] { sendworker(job); });
  ShowSending(job.Demo ? QString() : ToQ(AppTextF("Sending: %s", {job.Name})));
}

void Tmain::ShowSending(const QString& what) {
  captionBeforeSend_ = Button2->text();
  Button2->setText(Tr("停止"));
  enablecontrol(false);
  Button2->setEnabled(true);  // now the stop button
  status_->Begin(what);
}

void Tmain::EndSending(bool keepCaption) {
  enablecontrol(true);
  status_->End();
  // The button reads as before the send, except after a demonstration that a stop ended: that
  // keeps the stop's "AutoDemo".
  if (!keepCaption) Button2->setText(captionBeforeSend_);
}

void Tmain::sendworker(const TSendJob& job) {
  std::exception_ptr error;
  bool demoRan = false;
  try {
    if (job.Demo) {
      demoRan = engine_->RunDemonstration(job.Model, 0) != TRunEnd::NoSteps;
    } else {
      (void)engine_->Run(job.Command);
    }
  } catch (...) {
    error = std::current_exception();
  }
  // However it ended (a stop, an error, a lost device, a step's message box), the demonstration
  // is over now: the state says so, and the button reads as the start it now is - "AutoDemo" after
  // a stop, its caption from before the send otherwise.
  demorun_ = false;
  const bool stopped = engine_->Stopped();
  // Clean-up, also after an error; an error without a message box of its own is then shown by the
  // general error display, as on the user-interface thread (a stop shows nothing).
  try {
    mainthread::Synchronize([&] {
      EndSending(demoRan && stopped);
      ShowSendError(error);
    });
  } catch (...) {
    // Only a failing control update could land here; the worker must still end.
  }
  workerFinished_ = true;
  mainthread::Wake();
}

void Tmain::ShowSendError(const std::exception_ptr& error) {
  // A port error is followed, on a line of its own, by the system's description and what to do
  // ("Device disconnected." when the device went away during the write or before it).
  const AnsiString advice =
      PortErrorAdviceOf(error, wk_comm_->Port(), &options_.PortRoots, portLost_);
  if (advice.empty()) {
    errordisplay::ShowError(error);
    return;
  }
  uihooks::ShowMessageBox(errordisplay::ApplicationTitle(),
                          errordisplay::TextOfError(error) + "\n" + advice);
}
