/*
 * Turns a port failure into one or two sentences for the operator: the system's description, then
 * a remedy chosen from the error and the step that failed. PortErrorAdviceOf unwraps an exception
 * and either reports a setting the adapter changed or passes the EComPort codes to
 * PortErrorAdvice. PortErrorAdvice sends network names to NetworkAdvice and otherwise checks
 * device refusals, permissions, holders and missing devices. The step codes are compared with the
 * constants below, and every text goes through AppText or AppTextF.
 */
#include "app/portadvice.h"

#include "app/apptext.h"
#include "app/ports.h"
#include "serial/EComPort.h"
#include "serial/devicecheck.h"
#include "serial/netplatform.h"
#include "serial/netportname.h"
#include "serial/systemerrors.h"
#include "support/readablefile.h"
#include "support/stringlist.h"
#include "support/textrules.h"

namespace {

// The step a failure happened in, as carried in EComPort::PortErrorCode.
constexpr int kOpenStep = 1;
constexpr int kWriteStep = 2;
constexpr int kReadStep = 3;
// Caps the ports named in MissingRemedy so the advice stays one line.
constexpr int kMostPortsListed = 8;

AnsiString Sentence(const AnsiString& text) {
  if (text.empty()) return text;
  // A period is added only when it is missing, so a system text that already ends in one is not
  // doubled.
  return text.back() == '.' ? text : text + ".";
}

AnsiString Refused(const AnsiString& portName, serial::TDeviceRefusal refusal) {
  const AnsiString path = serial::DevicePath(portName);
  if (refusal == serial::TDeviceRefusal::NotCharacterDevice) {
    return AppTextF("%s is not a serial port: it is not a character device.", {path});
  }
  if (refusal == serial::TDeviceRefusal::SystemConsole) {
    return AppTextF("%s is not a display: it is the system console.", {path});
  }
  return AppTextF("%s is not a serial port: it is a console or terminal of this machine.", {path});
}

AnsiString PermissionRemedy(const AnsiString& portName) {
  AnsiString group = serial::DeviceGroupName(portName);
  // A device with no known group, or one owned by root, falls back to the group "dialout" in the
  // advice.
  if (group.empty() || group == "root") group = "dialout";
  return AppTextF(
      "The device belongs to the group %s: add yourself with \"sudo usermod -aG %s $USER\", "
      "then log out and in again.",
      {group, group});
}

AnsiString BusyRemedy(const AnsiString& portName) {
  const std::vector<serial::TDeviceHolder> holders = serial::DeviceHolders(portName);
  if (holders.empty()) return AppText("Another program holds the port.");
  AnsiString list;
  for (const serial::TDeviceHolder& holder : holders) {
    if (!list.empty()) list += ", ";
    // A holder with no known program shows as "?"; two holders read like "term (pid 12), ? (pid
    // 40)".
    list += (holder.Program.empty() ? AnsiString("?") : holder.Program) + " (" +
            AppTextF("pid %s", {IntToText(holder.Pid)}) + ")";
  }
  return AppTextF("The port is held by %s.", {list});
}

AnsiString MissingRemedy(const TPortRoots* roots) {
  TStringList ports;
  // When roots is given it replaces the current port roots in the search.
  EnumPortsIn(roots != nullptr ? *roots : CurrentPortRoots(), ports);
  if (ports.Count() == 0) return AppText("Unplugged? No serial ports are found.");
  AnsiString list;
  for (int i = 0; i < ports.Count() && i < kMostPortsListed; ++i) {
    if (i > 0) list += ", ";
    list += ports.Item(i);
  }
  // Example: with 10 ports the first 8 are listed, followed by ", ...".
  if (ports.Count() > kMostPortsListed) list += ", ...";
  return AppTextF("Unplugged? Ports found: %s", {list});
}

// The words of a setting refusal (serial/netplatform.h) in the operator's language; numbers stay.
AnsiString SettingWord(const AnsiString& word) {
  if (word == "speed") return AppText("speed");
  if (word == "data bits") return AppText("data bits");
  if (word == "parity") return AppText("parity");
  if (word == "stop bits") return AppText("stop bits");
  if (word == "flow control") return AppText("flow control");
  if (word == "break") return AppText("break");
  if (word == "none") return AppText("none");
  if (word == "odd") return AppText("odd");
  if (word == "even") return AppText("even");
  if (word == "mark") return AppText("mark");
  if (word == "space") return AppText("space");
  if (word == "hardware") return AppText("hardware");
  if (word == "on") return AppText("on");
  if (word == "off") return AppText("off");
  return word;  // numbers, DTR, RTS, XON/XOFF
}

// The advice for a network port: what the failure means for a connection to an adapter.
AnsiString NetworkAdvice(int portErrorCode, const AnsiString& portName, int systemError,
                         bool deviceLost) {
  serial::TNetworkPortName name;
  if (!serial::ParseNetworkPortName(portName, &name)) {
    return AppText(
        "A network port is named tcp://HOST:PORT or rfc2217://HOST:PORT, HOST being a name, an "
        "IPv4 address or an IPv6 address in brackets, PORT a number from 1 to 65535.");
  }
  const AnsiString address = serial::NetworkAddressText(name);
  const AnsiString described = Sentence(serial::SystemErrorText(systemError));
  AnsiString remedy;
  // The order of the tests matters: a closed connection is checked first, so it wins over the
  // bad-handle case below.
  if (serial::IsConnectionClosedError(systemError)) {
    remedy = ConnectionClosedText();
  } else if ((portErrorCode == kWriteStep || portErrorCode == kReadStep) &&
             serial::IsBadHandleError(systemError)) {
    // No open port: closed when the adapter ended the connection, or never opened.
    remedy = deviceLost ? ConnectionClosedText() : AppText("The port is not open.");
  } else if (serial::IsConnectionRefusedError(systemError)) {
    remedy = AppTextF(
        "Nothing accepts connections at %s: is the adapter on, and is the port "
        "number right?",
        {address});
  } else if (serial::IsResolverError(systemError)) {
    remedy = AppTextF("The name %s does not lead to an address.", {name.Host});
  } else if (serial::IsTimedOutError(systemError) && portErrorCode == kOpenStep) {
    // The timeout is shown in whole seconds by integer division; a timeout at any later step is
    // read as the adapter not answering the line settings.
    remedy = AppTextF("No answer from %s within %s seconds.",
                      {address, IntToText(serial::kNetworkOpenTimeoutMs / 1000)});
  } else if (serial::IsTimedOutError(systemError)) {
    remedy = AppTextF("The adapter at %s did not answer the line settings.", {address});
  } else if (serial::IsNotRfc2217Error(systemError)) {
    remedy = AppTextF(
        "The server at %s does not speak RFC 2217 (it did not take the COM-PORT-OPTION). If it "
        "passes raw bytes, open tcp://%s instead.",
        {address, address});
  }
  // When no remedy matches, only the system's sentence is returned.
  return remedy.empty() ? described : described + " " + remedy;
}

}  // namespace

AnsiString ConnectionClosedText() { return AppText("Connection closed by the adapter."); }

bool DeviceGoneError(int systemError) { return serial::IsDeviceGoneError(systemError); }

AnsiString DeviceDisconnectedText() { return AppText("Device disconnected."); }

AnsiString PortErrorAdvice(int portErrorCode, const AnsiString& portName, int systemError,
                           const TPortRoots* roots, bool deviceLost) {
  // A system error of zero or below gives an empty text.
  if (systemError <= 0) return AnsiString();
  // Network names are handled entirely by NetworkAdvice; none of the device checks below apply to
  // them.
  if (serial::IsNetworkPortName(portName)) {
    return NetworkAdvice(portErrorCode, portName, systemError, deviceLost);
  }
  if (portErrorCode == kOpenStep && serial::IsNotSerialDeviceError(systemError)) {
    // The device is checked only at open and only for this error; when it shows no refusal, the
    // general advice below follows.
    const serial::TDeviceRefusal refusal = serial::CheckSerialDevice(portName);
    if (refusal != serial::TDeviceRefusal::None) return Refused(portName, refusal);
  }
  const AnsiString described = Sentence(serial::SystemErrorText(systemError));
  AnsiString remedy;
  if (serial::IsPermissionError(systemError)) {
    remedy = PermissionRemedy(portName);
  } else if (serial::IsBusyError(systemError)) {
    remedy = BusyRemedy(portName);
  } else if ((portErrorCode == kWriteStep || portErrorCode == kReadStep) &&
             DeviceGoneError(systemError)) {
    // The gone-device test comes before the bad-handle test, so a write or read that lost its
    // device names the disconnection directly.
    remedy = DeviceDisconnectedText();
  } else if ((portErrorCode == kWriteStep || portErrorCode == kReadStep) &&
             serial::IsBadHandleError(systemError)) {
    // No open port to use: because its device went away, or because it never opened.
    remedy = deviceLost ? DeviceDisconnectedText() : AppText("The port is not open.");
  } else if (portErrorCode == kOpenStep && serial::IsMissingDeviceError(systemError)) {
    remedy = MissingRemedy(roots);
  }
  return remedy.empty() ? described : described + " " + remedy;
}

AnsiString PortErrorAdviceOf(const std::exception_ptr& error, const AnsiString& portName,
                             const TPortRoots* roots, bool deviceLost) {
  // An empty exception_ptr carries no error and gives no advice.
  if (!error) return AnsiString();
  try {
    std::rethrow_exception(error);
  } catch (const EComPort& e) {
    try {
      // A non-empty Setting means the adapter took other line settings than were asked, and this
      // sentence replaces the error-code advice.
      if (!e.Refusal.Setting.empty()) {
        return AppTextF("The adapter set the %s to %s where %s was asked.",
                        {SettingWord(e.Refusal.Setting), SettingWord(e.Refusal.Got),
                         SettingWord(e.Refusal.Asked)});
      }
      return PortErrorAdvice(e.PortErrorCode, portName, e.SystemErrorCode, roots, deviceLost);
    } catch (...) {
      // Any exception while the advice is composed gives an empty text, so none escapes this
      // function.
      return AnsiString();
    }
  } catch (...) {
  }
  // Reached for every exception that is not an EComPort, giving no advice.
  return AnsiString();
}
