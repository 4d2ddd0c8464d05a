// Tmain: opening the port with the settings of the four port lists.
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <optional>

#include "app/portadvice.h"
#include "app/ports.h"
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

void Tmain::opencomm() {
  const AnsiString baudText = ComboText(ComboBox5);
  const AnsiString dataBitsText = ComboText(ComboBox4);
  const AnsiString stopBitsText = ComboText(ComboBox7);
  const AnsiString port = ComboText(ComboBox1);
  triedPort_ = port;
  try {
    // A setting beyond the floating range ("1e5000") fails the numeric check with an overflow:
    // that is a port choice that cannot be used, reported like any other port failure.
    const AnsiString refused = RefusedPortSettings(baudText, dataBitsText, stopBitsText);
    if (!refused.empty()) {
      // Nothing reaches the port: it stays as it was, and the lists and the line show that.
      uihooks::ShowMessageBox(AppText("ERROR"), AppText("Config error!") + "\n" + refused);
      if (wk_comm_->Connected()) ShowPortKept();
      return;
    }
    OpenWithSettings(port, baudText, dataBitsText, stopBitsText);
  } catch (const std::exception&) {
    // After the message, on a line of its own, the system's description and what to do.
    const AnsiString advice =
        PortErrorAdviceOf(std::current_exception(), port, &options_.PortRoots);
    AnsiString text = AppTextF("%sport error！", {port});
    if (wk_comm_->Connected()) {
      // The device refused the new line settings (or the new name could not be used): the port
      // is still open with the settings it had.
      const AnsiString asked = baudText + " " + dataBitsText + "N" + stopBitsText;
      const AnsiString kept = ShowPortKept();
      if (asked != kept) {
        text += "\n" + AppTextF("Line settings %s refused; the port keeps %s", {asked, kept});
      }
    } else {
      NoteOpened(AnsiString());  // a failed choice is closed, not lost
      SetPortLine(AppTextF(openStopped_ ? "port:%s open stopped" : "port:%s closed", {port}),
                  false);
    }
    // Stop ended the connect: the port line says so, and that is all.
    if (openStopped_) return;
    uihooks::ShowMessageBox(AppText("ERROR"), text + (advice.empty() ? "" : "\n" + advice));
    return;
  }
  NoteOpened(port);
  SetPortLine(AppTextF("Port:%s opened", {port}), true);
  NoteNetworkPortOpened(port);
  Remember();
}

void Tmain::OpenWithSettings(const AnsiString& port, const AnsiString& baudText,
                             const AnsiString& dataBitsText, const AnsiString& stopBitsText,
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
  ApplyPortSettings(*wk_comm_, port, baudText, dataBitsText, stopBitsText);
}
