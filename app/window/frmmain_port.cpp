// Tmain: opening the port with the settings of the four port lists.
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <optional>

#include "app/apptext.h"
#include "app/portopener.h"
#include "app/uihooks.h"
#include "app/window/comboitems.h"
#include "app/window/deferredinput.h"
#include "app/window/frmmain.h"
#include "app/window/qtext.h"
#include "serial/CPort.h"
#include "serial/netplatform.h"
#include "serial/netportname.h"

namespace {
// The operator's input flows while a network port connects (set by OpenWithSettings for its
// open): the controls that must wait are disabled or the input is held back meanwhile.
bool g_inputDuringOpen = false;
}  // namespace

void Tmain::ComboBox1Change() { opencomm(); }

void Tmain::ComboBox1Commit() {
  if (ComboText(ComboBox1) != triedPort_) opencomm();
}

TPortSettingTexts Tmain::ListedSettings() const {
  return {ComboText(ComboBox5), ComboText(ComboBox4), ComboText(ComboBox7), dtrLevel_, rtsLevel_};
}

void Tmain::opencomm() {
  const TPortSettingTexts settings = ListedSettings();
  const AnsiString port = ComboText(ComboBox1);
  triedPort_ = port;
  const TOpenReport report = OpenWithSettings(port, settings);
  switch (report.Result) {
    case TOpenResult::Opened:
      NoteOpened(port);
      SetPortLine(AppTextF("Port:%s opened", {port}), true);
      NoteNetworkPortOpened(port);
      Remember();
      return;
    case TOpenResult::Refused:
      // Nothing reached the port: it stays as it was, and the lists and the line show that.
      uihooks::ShowMessageBox(AppText("ERROR"), AppText("Config error!") + "\n" + report.Refusal);
      if (report.KeptOpen) ShowPortKept();
      return;
    case TOpenResult::Failed:
      break;
  }
  AnsiString text = AppTextF("%sport error！", {port});
  if (report.KeptOpen) {
    // The device refused the new line settings (or the new name could not be used): the port
    // is still open with the settings it had.
    ShowPortKept();
    if (!report.Refusal.empty()) text += "\n" + report.Refusal;
  } else {
    NoteOpened(AnsiString());  // a failed choice is closed, not lost
    SetPortLine(AppTextF(openStopped_ ? "port:%s open stopped" : "port:%s closed", {port}), false);
  }
  // Stop ended the connect: the port line says so, and that is all.
  if (openStopped_) return;
  // After the message, on a line of its own, the system's description and what to do.
  uihooks::ShowMessageBox(AppText("ERROR"),
                          text + (report.Advice.empty() ? "" : "\n" + report.Advice));
}

TOpenReport Tmain::OpenWithSettings(const AnsiString& port, const TPortSettingTexts& settings,
                                    TOpenInput input) {
  // The window keeps painting while a network port connects; the operator's input flows only
  // where this window has made it safe (see TOpenInput), else it waits.
  static const bool pumpSet = [] {
    serial::SetNetworkOpenPump([] {
      if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        QCoreApplication::processEvents(g_inputDuringOpen ? QEventLoop::AllEvents
                                                          : QEventLoop::ExcludeUserInputEvents);
      }
    });
    return true;
  }();
  (void)pumpSet;
  openStopped_ = false;
  const bool network = serial::IsNetworkPortName(port);
  // The operator's open: "Auto Demo" is the Stop button, every other control waits disabled, and
  // input to what stays enabled (the rows, the monitor) is handled after the open.
  struct TStopOnlyControls {
    Tmain& window;
    std::vector<std::pair<QWidget*, bool>> before;
    QString caption;
    explicit TStopOnlyControls(Tmain& w) : window(w), caption(w.Button2->text()) {
      for (QWidget* control : window.SwitchedControls()) {
        before.emplace_back(control, control->isEnabled());
      }
      window.enablecontrol(false);
      window.Button2->setText(Tr("停止"));
      window.Button2->setEnabled(true);
    }
    ~TStopOnlyControls() {
      for (const auto& [control, enabled] : before) control->setEnabled(enabled);
      window.Button2->setText(caption);
    }
  };
  std::optional<TStopOnlyControls> stopOnly;
  std::optional<TDeferredInput> held;
  if (network && input == TOpenInput::StopOnly) {
    stopOnly.emplace(*this);
    held.emplace(this, std::function<void()>(), Button2);
  }
  // A lost port's reopen: the first input ends the attempt (tried again at the next check).
  if (network && input == TOpenInput::Deferred) {
    held.emplace(this, [] { serial::AbortNetworkOpens(); });
  }
  g_inputDuringOpen = network;
  struct TOpeningFlag {
    Tmain& window;
    explicit TOpeningFlag(Tmain& w) : window(w) { window.opening_ = true; }
    ~TOpeningFlag() {
      window.opening_ = false;
      g_inputDuringOpen = false;
      if (window.closeAfterOpen_) {
        window.closeAfterOpen_ = false;
        QMetaObject::invokeMethod(&window, &QWidget::close, Qt::QueuedConnection);
      }
    }
  } flag(*this);
  return OpenPortWith(*wk_comm_, port, settings, TSettingsCheck::Full, &options_.PortRoots);
}
