// The shared steps of opening a port (app/ports.h): the numeric check and the settings handed to
// the port in their order. The same on every system.
#include <cmath>
#include <cstdint>

#include "app/apptext.h"
#include "app/myfunction.h"
#include "app/ports.h"
#include "serial/CPort.h"
#include "support/exceptions.h"
#include "support/textrules.h"

namespace {

TBaudRate BaudRateFor(int value) {
  switch (value) {
    case 110:
      return br110;
    case 300:
      return br300;
    case 600:
      return br600;
    case 1200:
      return br1200;
    case 2400:
      return br2400;
    case 4800:
      return br4800;
    case 9600:
      return br9600;
    case 14400:
      return br14400;
    case 19200:
      return br19200;
    case 38400:
      return br38400;
    case 57600:
      return br57600;
    case 115200:
      return br115200;
    case 128000:
      return br128000;
    default:
      return brCustom;
  }
}

TDataBits DataBitsFor(int value) {
  switch (value) {
    case 5:
      return dbFive;
    case 6:
      return dbSix;
    case 7:
      return dbSeven;
    default:
      return dbEight;
  }
}

TStopBits StopBitsFor(const AnsiString& text) {
  if (text == "1") return sbOneStopBit;
  if (text == "1.5") return sbOne5StopBits;
  return sbTwoStopBits;
}

}  // namespace

bool PortSettingsNumeric(const AnsiString& baudText, const AnsiString& dataBitsText,
                         const AnsiString& stopBitsText) {
  return isnumeric(baudText) && isnumeric(dataBitsText) && isnumeric(stopBitsText);
}

AnsiString RefusedPortSettings(const AnsiString& baudText, const AnsiString& dataBitsText,
                               const AnsiString& stopBitsText) {
  std::int32_t baud = 0;
  if (!isnumeric(baudText)) return AppTextF("BaudRate %s is not a number", {baudText});
  if (!ScanInt(baudText, baud)) {
    // A whole number beyond the 32-bit range ("2147483648", "1e10") scans as a floating one only.
    long double value = 0;
    if (ScanFloat(baudText, value) && std::isfinite(value) && std::floor(value) == value) {
      return AppTextF("BaudRate %s is out of range: a speed is 1 to 2147483647 bits per second",
                      {baudText});
    }
    return AppTextF("BaudRate %s is not a whole number", {baudText});
  }
  if (baud < 1) {
    return AppTextF("BaudRate %s is out of range: a speed is 1 to 2147483647 bits per second",
                    {baudText});
  }
  std::int32_t dataBits = 0;
  if (!isnumeric(dataBitsText)) return AppTextF("DataBits %s is not a number", {dataBitsText});
  if (!ScanInt(dataBitsText, dataBits)) {
    return AppTextF("DataBits %s is not a whole number", {dataBitsText});
  }
  if (!isnumeric(stopBitsText)) return AppTextF("StopBits %s is not a number", {stopBitsText});
  if (StopBitsFor(stopBitsText) == sbOne5StopBits && DataBitsFor(dataBits) != dbFive) {
    return AppTextF("StopBits 1.5 needs 5 data bits, not %s", {dataBitsText});
  }
  return AnsiString();
}

void ApplyPortSettings(TComPort& port, const AnsiString& portName, const AnsiString& baudText,
                       const AnsiString& dataBitsText, const AnsiString& stopBitsText,
                       TModemLineLevels lines) {
  if (IsStaleVirtualPort(portName)) {
    throw Exception(AppTextF("%s is a stale link: the virtual display that published it has ended",
                             {portName}));
  }
  // The name first: an open port that changes its name opens again with the settings it has.
  port.SetPort(portName);
  const int baud = TextToInt(baudText);
  const TDataBits dataBits = DataBitsFor(TextToInt(dataBitsText));
  // The line settings reach an open device as one record (serial/CPort.h): going from one good
  // record to another never passes through a mix the device refuses (8 data bits with the old
  // 1.5 stop bits), and a refused record leaves the port as it was.
  port.BeginUpdate();
  try {
    const TBaudRate rate = BaudRateFor(baud);
    if (rate == brCustom) {
      port.SetBaudRate(brCustom);
      port.SetCustomBaudRate(baud);
    } else {
      port.SetBaudRate(rate);
    }
    port.Parity().SetBits(prNone);
    port.Parity().SetCheck(false);
    port.SetEvents(kAllComEvents);
    TComFlowControl& flow = port.FlowControl();
    flow.SetOutCTSFlow(false);
    flow.SetOutDSRFlow(false);
    // Part of the record, so an open device gets the levels with its first settings.
    flow.SetControlDTR(lines.DTRHigh ? dtrEnable : dtrDisable);
    flow.SetControlRTS(lines.RTSHigh ? rtsEnable : rtsDisable);
    flow.SetXonXoffOut(false);
    flow.SetXonXoffIn(false);
    port.SetDataBits(dataBits);
    port.SetStopBits(StopBitsFor(stopBitsText));
  } catch (...) {
    port.EndUpdate();
    throw;
  }
  port.EndUpdate();
  if (!port.Connected()) port.OpenPort();
}
