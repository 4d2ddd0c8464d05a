// Opening a port with the line settings and reporting how it ended (app/portopener.h).
#include "app/portopener.h"

#include "app/apptext.h"
#include "app/portadvice.h"
#include "serial/CPort.h"
#include "serial/netportname.h"
#include "support/exceptions.h"
#include "support/textrules.h"

namespace {

// A modem line's level: high for "1", low for "0" or nothing; false for any other text.
bool LineLevel(const AnsiString& text, bool& high) {
  const AnsiString level = TrimBlanks(text);
  high = level == "1";
  return level.empty() || level == "0" || high;
}

// The check asked for; empty when the texts pass, with the line levels they give. May raise
// EOverflow (isnumeric does).
AnsiString CheckTexts(const TPortSettingTexts& texts, TSettingsCheck check,
                      TModemLineLevels& lines) {
  if (check == TSettingsCheck::Full ||
      !PortSettingsNumeric(texts.BaudRate, texts.DataBits, texts.StopBits)) {
    // RefusedPortSettings also checks that each is a number, and says which is not.
    AnsiString refused = RefusedPortSettings(texts.BaudRate, texts.DataBits, texts.StopBits);
    if (!refused.empty()) return refused;
  }
  if (!LineLevel(texts.DTR, lines.DTRHigh)) {
    return AppTextF("%s %s is not 0 (low) or 1 (high)", {"DTR", texts.DTR});
  }
  if (!LineLevel(texts.RTS, lines.RTSHigh)) {
    return AppTextF("%s %s is not 0 (low) or 1 (high)", {"RTS", texts.RTS});
  }
  return AnsiString();
}

// The state of a port that has just failed to take what it was asked: still open with what it
// had, or closed.
void NoteKept(const TComPort& port, const TPortSettingTexts& texts, TOpenReport& report) {
  report.KeptOpen = port.Connected();
  if (!report.KeptOpen) return;
  report.LineSettings = ShortLineSettings(port);
  if (report.Result != TOpenResult::Failed) return;
  const AnsiString asked = texts.BaudRate + " " + texts.DataBits + "N" + texts.StopBits;
  if (asked != report.LineSettings) {
    report.Refusal =
        AppTextF("Line settings %s refused; the port keeps %s", {asked, report.LineSettings});
  }
}

}  // namespace

AnsiString ShortLineSettings(const TComPort& port) {
  serial::TNetworkPortName network;
  if (serial::ParseNetworkPortName(port.Port(), &network) &&
      network.Scheme == serial::TNetScheme::Raw) {
    return AppText("raw TCP: the adapter's line settings");
  }
  const int speed =
      port.BaudRate() == brCustom ? port.CustomBaudRate() : BaudRateSpeed(port.BaudRate());
  const int dataBits = 5 + static_cast<int>(port.DataBits());
  const char* stop = port.StopBits() == sbOneStopBit     ? "1"
                     : port.StopBits() == sbOne5StopBits ? "1.5"
                                                         : "2";
  return std::to_string(speed) + " " + std::to_string(dataBits) + "N" + stop;
}

TOpenReport OpenPortWith(TComPort& port, const AnsiString& name, const TPortSettingTexts& texts,
                         TSettingsCheck check, const TPortRoots* roots) {
  TOpenReport report;
  try {
    // A stale link's pseudo-terminal number may be another program's by now: not even looked at.
    if (IsStaleVirtualPort(name)) {
      report.Stale = true;
      throw Exception(
          AppTextF("%s is a stale link: the virtual display that published it has ended", {name}));
    }
    // A setting beyond the floating range ("1e5000") fails the check with an overflow: a port
    // choice that cannot be used, reported like a failure of the port.
    TModemLineLevels lines;
    report.Refusal = CheckTexts(texts, check, lines);
    if (!report.Refusal.empty()) {
      report.Result = TOpenResult::Refused;
      NoteKept(port, texts, report);
      return report;
    }
    ApplyPortSettings(port, name, texts.BaudRate, texts.DataBits, texts.StopBits, lines);
  } catch (const std::exception& e) {
    report.Result = TOpenResult::Failed;
    report.Refusal.clear();
    report.Error = e.what();
    report.Advice = PortErrorAdviceOf(std::current_exception(), name, roots);
    // 1.5 stop bits are refused with any other number of data bits, whatever the device.
    report.NeedsFiveDataBits =
        TrimBlanks(texts.StopBits) == "1.5" && TrimBlanks(texts.DataBits) != "5";
    NoteKept(port, texts, report);
    return report;
  }
  report.Result = TOpenResult::Opened;
  report.LineSettings = ShortLineSettings(port);
  return report;
}
