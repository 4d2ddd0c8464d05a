#pragma once
// Tmain: the tool's main window.
//
// How it works: the window is a fixed-size Qt widget laid out by hand with the control names,
// positions and captions of its layout (Panel1, Panel2, Edit1, ComboBox2, Button1, ...; each is
// also the control's Qt object name). It owns the serial port object wk_comm. On its first showing
// (FormShow) it lists the ports (and from then on follows them: frmmain_portlist.cpp) and the
// display models and applies model 0 (ComboBox2Change), which fills the port setting lists, opens
// the port (opencomm), and takes over the model's rows, row width, texts and custom commands. Every
// send ("Send Content", "Send" and the demonstration) runs the model's command strings through the
// send engine (app/sendengine.h) on a worker thread (sendworker): the engine reads the rows from
// windowrows.h and tells windowsendobserver.h what to show, which reaches the window only through
// the main-thread queue (support/mainthread.h), so the window repaints and stays movable meanwhile.
// While a send runs the listed controls are disabled (so input to them is dropped, not replayed
// afterwards), "Auto Demo" is the stop button and the status line (sendstatus.h) shows what is
// sent. A stop ends a running pause at once and nothing more is written. The worker is joined
// before the next send and when the window is destroyed. Every write and pause of a send is also
// listed in the monitor panel (sendmonitor.h), with what the device sent and how it answered
// each write when the model has a [Reply] section (windowreads.h, windowsendobserver.h), which the
// "Monitor" button shows below the fixed layout, growing the window by the panel's height.
//
// Errors: every event handler runs under the general error display (errordisplay.h); the
// messages of the tool's own checks go through uihooks::ShowMessageBox. Nothing escapes into Qt.
// Where the window looks for models and ports comes from TmainOptions, so tests use folders of
// their own.
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "app/displayaddress.h"
#include "app/portopener.h"
#include "app/ports.h"
#include "app/sendengine.h"
#include "app/window/remembered.h"
#include "support/ansistring.h"
#include "support/stringlist.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TComPort;
class TRowEdit;
class TSendMonitor;
class TSendStatus;
class TWindowRows;
class TWindowReads;
class TWindowSendObserver;

class TPortListWatcher;

namespace serial {
class Platform;
}
namespace devicewatch {
class TDeviceMonitor;
}

struct TmainOptions {
  // Folders searched for the display models (with or without a trailing "/"), listed in this
  // order: the program's own folder and the user's model folder by default (app/modelfolders.h).
  // An empty folder is skipped.
  AnsiString ModelFolder;
  AnsiString UserModelFolder;
  // Where port discovery looks; the program's roots by default.
  TPortRoots PortRoots;
  // Serial platform backend for wk_comm; nullptr means the real one.
  serial::Platform* Platform = nullptr;
  // Device events for the "Ports:" list; nullptr means udev's monitor when PortRoots reads the
  // machine's own tty class through udev, none otherwise. The virtual ports folder is always
  // watched.
  std::shared_ptr<devicewatch::TDeviceMonitor> DeviceMonitor;
  // Where the last model, port and line settings are remembered (remembered.h); empty: nothing
  // is remembered. The user's file by default.
  AnsiString RememberFile;
  // What the command line chose to start with (app/startoptions.h); empty: the remembered model
  // and port, else the first ones. A start model that is not listed joins the "Type:" list. The
  // choices of the start are not remembered; the operator's later ones are.
  AnsiString StartModel;
  AnsiString StartPort;

  static TmainOptions Default();
};

class Tmain : public QWidget {
  Q_OBJECT

 public:
  explicit Tmain(const TmainOptions& options = TmainOptions::Default(), QWidget* parent = nullptr);
  ~Tmain() override;

  // ---- event handlers ----
  void FormShow();
  // True when closing may go on.
  bool FormCloseQuery();
  void ComboBox2Change();
  void ComboBox1Change();
  // The operator is done typing in the port box: opens the typed name unless it is the one the
  // port was last opened (or tried) with.
  void ComboBox1Commit();
  void Button1Click();
  void BtnSendClick();
  void Button2Click();
  void Button3Click();
  // The "Monitor" button: shows or hides the monitor panel below the window's fixed layout.
  void BtnMonitorClick(bool shown);

  // ---- methods ----
  void opencomm();
  void enablecontrol(bool flag);
  // The controls enablecontrol switches.
  std::vector<QWidget*> SwitchedControls() const;
  // Interpret a command string / write bytes and pause 30 ms, through the send engine: the
  // worker's on the send worker, a send of their own on the user-interface thread.
  void sendout(const AnsiString& command);
  void sendtocom(const AnsiString& bytes);

  // ---- state ----
  TComPort& wk_comm() { return *wk_comm_; }
  const TStringList& inilist() const { return inilist_; }
  int rowwidth() const { return rowwidth_; }
  int rowcount() const { return rowcount_; }
  bool DemoRunning() const { return demorun_.load(); }
  // True while a send worker thread (a send or the demonstration) exists and has not finished.
  bool DemoWorkerActive() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void CreateControls();
  void SetTabOrder();
  void ConnectHandlers();
  // FormKeyDown: true when the key is swallowed.
  bool FormKeyDown(QWidget* focused, int key, Qt::KeyboardModifiers modifiers);
  // The first port list, with the network ports of remembered_ (loaded before it).
  void FillPortList();
  // Reads the ports again after a hot-plug notice: the shown text (the selected entry or a typed
  // name) and the open port stay as they are, and no handler runs.
  void RefreshPortList();
  void StartPortWatch();
  // roots without the virtual ports folder when that has become unsafe (noted in the step line).
  TPortRoots TrustedRoots(TPortRoots roots);
  // A network port that opened goes to the front of those the list offers again (and is
  // remembered with the other choices).
  void NoteNetworkPortOpened(const AnsiString& port);
  // How the operator's input is taken while a network port connects.
  enum class TOpenInput {
    StopOnly,  // the operator's open: "Auto Demo" reads Stop and ends the connect, the other
               // controls wait disabled (enabled again as they were once the open returns), any
               // other input is handled after the open
    Deferred,  // a lost port's reopen: any input ends the attempt and is handled after it
  };
  // The settings the three lists show, with the model's modem line levels.
  TPortSettingTexts ListedSettings() const;
  // Opens the port with settings (OpenPortWith, app/portopener.h, the full check) while opening_
  // is set: a network port's connect keeps the window painting and taking input as `input` says,
  // and a close of the window ends it (the close itself follows once the open has returned). A
  // connect ended by Stop fails with the system's "cancelled" and sets openStopped_.
  TOpenReport OpenWithSettings(const AnsiString& port, const TPortSettingTexts& settings,
                               TOpenInput input = TOpenInput::StopOnly);
  // The port line: Label2's status text, and beside it the line settings in their short form
  // ("9600 8N1") while the port is open.
  void SetPortLine(const AnsiString& status, bool open);
  // After a change the port did not take: the lists select the settings the open port kept (where
  // they list them) and the port line says it is open with them.
  void ShowPortKept();
  // Lays out the port line, its short line settings and the step line (Label4) in the room left
  // of the buttons and above the command row, cutting what does not fit.
  void PlaceLineSettings();
  // Widens the "BaudRate:" list (and moves what follows it) as far as its entries need, within
  // the group box, from their fixed places: called whenever the setting lists are filled.
  void FitSettingLists();
  // At the first showing: the remembered port and line settings replace the first entries when
  // they still exist (ComboBox2Change calls it once the model's lists are filled).
  void RestoreRemembered();
  void Remember();
  // The command line's choices (frmmain_start.cpp): the start model's index in the "Type:" list
  // (added when not listed; -1 without one), and the start port put in the "Ports:" box once
  // (ComboBox2Change calls it after RestoreRemembered).
  int AddStartModel();
  void ApplyStartPort();
  // The lost-device watch (frmmain_lost.cpp): every half second the open port is checked; a
  // device that hung up, vanished or was replaced makes the port line say "lost" and the port
  // close; when the same device is back (the same /dev/serial/by-id name for a USB adapter, the
  // same path or link otherwise) it is opened again with the current settings.
  void CheckPort();
  void NoteOpened(const AnsiString& port);
  void MarkLost();
  bool ReopenLost();
  bool FillModelList();
  // The address box (frmmain_address.cpp): made in GroupBox2's title line; filled with the
  // model's Address= at every model selection; read for {ADDR}.
  void CreateAddressControls();
  void ShowModelAddress(const AnsiString& model);
  TDisplayAddress AddressOfBox() const;
  void LayoutRows();
  // Sizes the window for the fixed layout and, when "Monitor" is down, the monitor below it.
  void PlaceMonitor();
  void CentreOnScreen();
  // Shows text in a status line (Label2 or Label4); a long text takes a second line beside the
  // buttons (statuslabel.h).
  void SetStatusLine(QLabel* label, const AnsiString& text);
  AnsiString SelectedModel() const;
  // One send on the worker: a command (name shown in the status line) or the demonstration.
  struct TSendJob {
    AnsiString Model;
    AnsiString Command;
    AnsiString Name;
    bool Demo = false;
  };
  // What a send starts with: the port, the model's row width, the address box, and the model's
  // reply rule with the port's reader.
  TSendSetup SendSetup() const;
  void StartSend(const TSendJob& job);
  void ShowSending(const QString& what);
  // keepCaption: a stop ended a demonstration that ran; "Auto Demo" keeps its "AutoDemo".
  void EndSending(bool keepCaption);
  void sendworker(const TSendJob& job);
  // Shows the error a send ended with (nothing for none or a stop).
  void ShowSendError(const std::exception_ptr& error);
  void JoinWorker();

  TmainOptions options_;
  std::unique_ptr<TComPort> wk_comm_;
  // What the device sends, into the monitor (windowreads.h); made before the port first opens
  // and gone before the port is.
  std::unique_ptr<TWindowReads> reads_;
  // The selected model's [Reply] rule; empty without one or when the section cannot be read.
  std::optional<TReplyRule> replyRule_;
  TStringList inilist_;
  AnsiString baudrates_, bytesizes_, stopbitlist_;
  AnsiString dtrLevel_, rtsLevel_;  // the model's DTR= and RTS= (empty: not given)
  int rowwidth_ = 8;
  int rowcount_ = 1;
  AnsiString triedPort_;    // the port name opencomm last worked with
  TRemembered remembered_;  // as loaded at the start, then as last saved
  bool restorePending_ = false;
  // The start applies first entries in place of a remembered model that is gone: the file keeps
  // what it remembers until the operator chooses anew.
  bool keepRememberedFile_ = false;
  bool startPortPending_ = false;  // the command line's port is still to be applied
  // The lost-device watch.
  QTimer* portCheck_ = nullptr;
  AnsiString openName_;             // the name the port was opened with
  AnsiString openStable_;           // its /dev/serial/by-id name, if it has one
  std::uint64_t openIdentity_ = 0;  // the device it led to (0: no port open)
  std::atomic<bool> portLost_{false};
  std::vector<AnsiString> networkPorts_;  // network ports opened before, most recent first
  bool networkOpen_ = false;     // the open port is a network port: lost when its connection ends
  bool opening_ = false;         // a port is being opened (OpenWithSettings)
  bool closeAfterOpen_ = false;  // the window was closed during the open
  bool openStopped_ = false;     // Stop was pressed during the open
  bool shownOnce_ = false;

  // The send worker.
  std::atomic<bool> demorun_{false};
  std::unique_ptr<TWindowRows> sendRows_;          // the rows a send reads
  std::unique_ptr<TWindowSendObserver> observer_;  // what the window shows of a send
  std::unique_ptr<TSendEngine> engine_;  // the running or last send's; replaced after a join
  std::thread worker_;
  std::atomic<bool> workerFinished_{true};
  QString captionBeforeSend_;  // "Auto Demo"'s caption, given back after a single send
  TSendStatus* status_ = nullptr;
  TPortListWatcher* portWatcher_ = nullptr;
  bool placingLines_ = false;      // PlaceLineSettings is sizing the status lines
  bool portsFolderNoted_ = false;  // the step line says why the ports folder is not listed

 public:
  // ---- controls (owned by the Qt parent chain) ----
  QFrame* Panel1 = nullptr;
  QFrame* Panel2 = nullptr;
  TRowEdit* Edit1 = nullptr;
  TRowEdit* Edit2 = nullptr;
  TRowEdit* Edit3 = nullptr;
  TRowEdit* Edit4 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* LineSettings = nullptr;  // the short form of the open port's line settings
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  QLabel* Label3 = nullptr;
  QComboBox* ComboBox3 = nullptr;
  QPushButton* BtnSend = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QLabel* Label25 = nullptr;
  QComboBox* ComboBox2 = nullptr;
  QLabel* Label1 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QLabel* Label22 = nullptr;
  QComboBox* ComboBox5 = nullptr;
  QLabel* Label23 = nullptr;
  QComboBox* ComboBox4 = nullptr;
  QLabel* Label27 = nullptr;
  QComboBox* ComboBox7 = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  // Added to the fixed layout: the display's address for {ADDR}, in the title line of GroupBox2
  // (frmmain_address.cpp).
  QLabel* LabelAddress = nullptr;
  QLineEdit* EditAddress = nullptr;
  // Added to the fixed layout: the checkable "Monitor" button after "Send", and the panel it shows
  // (sendmonitor.h), hidden at first.
  QPushButton* BtnMonitor = nullptr;
  TSendMonitor* PanelMonitor = nullptr;
};
