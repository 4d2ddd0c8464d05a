// Tmain: the lost-device watch. A port whose device hangs up (its event wait fails), vanishes or
// is replaced by another device under the same name is shown as lost and closed; the same device
// coming back is opened again with the settings the lists show then. A network port is lost when
// the adapter ends the connection, and opened again once the adapter takes a connection.
#include <QComboBox>
#include <QSignalBlocker>
#include <filesystem>

#include "app/apptext.h"
#include "app/portopener.h"
#include "app/ports.h"
#include "app/window/comboitems.h"
#include "app/window/frmmain.h"
#include "app/window/qtext.h"
#include "app/window/windowreads.h"
#include "serial/CPort.h"
#include "serial/devicecheck.h"
#include "serial/netportname.h"

void Tmain::NoteOpened(const AnsiString& port) {
  portLost_ = false;
  openName_ = port;
  networkOpen_ = serial::IsNetworkPortName(port);
  openIdentity_ = port.empty() ? 0 : serial::DeviceIdentity(port);
  openStable_ = openIdentity_ == 0 ? AnsiString() : serial::StableDeviceName(port);
  if (!port.empty()) reads_->SetLine(*wk_comm_);  // reads are grouped by the line's speed
}

void Tmain::CheckPort() {
  if (opening_) return;  // a network port connecting keeps the window's timers running
  if (portLost_) {
    // A send that met the lost device ends first; the port closes when nothing uses it.
    if (DemoWorkerActive()) return;
    if (wk_comm_->Connected()) {
      try {
        wk_comm_->ClosePort();
      } catch (...) {
        return;  // tried again at the next check
      }
    }
    ReopenLost();
    return;
  }
  if ((openIdentity_ == 0 && !networkOpen_) || !wk_comm_->Connected()) return;
  // A network port has no device to be replaced: its connection ends the watch.
  const bool replaced = !networkOpen_ && serial::DeviceIdentity(openName_) != openIdentity_;
  if (replaced || wk_comm_->WatchEnded()) MarkLost();
}

void Tmain::MarkLost() {
  portLost_ = true;
  SetPortLine(AppTextF("Port:%s lost", {openName_}), false);
  CheckPort();  // closes now unless a send is running, and reopens at once when it can
}

bool Tmain::ReopenLost() {
  // The same device: by its stable USB name when it has one (it may come back under another
  // ttyUSB number), else by the name it was opened with.
  AnsiString name = openName_;
  if (networkOpen_) {
    // The adapter is back when it takes the connection again (refused at once while it is away).
  } else if (!openStable_.empty()) {
    const std::uint64_t identity = serial::DeviceIdentity(openStable_);
    if (identity == 0) return false;
    if (serial::DeviceIdentity(openName_) != identity) {
      std::error_code error;
      const std::filesystem::path target = std::filesystem::canonical(openStable_, error);
      if (error) return false;
      name = target.string();
    }
  } else if (serial::DeviceIdentity(openName_) == 0) {
    return false;
  }
  // A link of a ports folder that has become unsafe may now lead anywhere: not opened from it.
  const AnsiString& folder = options_.PortRoots.VirtualPorts;
  if (!folder.empty() && name.starts_with(folder + "/") && !UnsafePortsFolder(folder).empty()) {
    return false;
  }
  // Input during a network reopen ends the attempt and is handled after it. Settings the lists
  // cannot give, or a device not yet usable (still appearing, busy): tried again at the next check.
  if (OpenWithSettings(name, ListedSettings(), TOpenInput::Deferred).Result !=
      TOpenResult::Opened) {
    return false;
  }
  const AnsiString stable = openStable_;
  if (name != openName_) {
    const QSignalBlocker block(ComboBox1);
    ComboBox1->setEditText(ToQ(name));
  }
  triedPort_ = name;
  NoteOpened(name);
  if (openStable_.empty()) openStable_ = stable;
  SetPortLine(AppTextF("Port:%s opened", {name}), true);
  return true;
}
