#pragma once
// Opening a port with a model's line settings, and the report of what happened: the one place
// that decides whether the settings can be used, opens, and says how it ended. The window
// (app/window/frmmain_port.cpp, frmmain_lost.cpp) and ledsend (tools/ledsend/main.cpp) show the
// report each in its own form.
//
// How it works: OpenPortWith looks first at the name (a stale link of the virtual ports folder is
// never opened, app/virtuallinks.h), then at the setting texts by the check asked for (the full
// check of RefusedPortSettings, or only PortSettingsNumeric, leaving the rest to the device; a
// modem line level other than 0 or 1 is refused by both), and then hands them to the port
// (ApplyPortSettings, app/ports.h), which opens it when it is closed. The line levels are part of
// the line record, so the device gets them with the other settings as it opens (or at once when
// it is open), never after a record with other levels.
// Whatever it raises becomes a Failed report with the error's text and the advice for it
// (PortErrorAdviceOf, app/portadvice.h); a port that was open before and still is (the device
// refused the new record, or the new name could not be used) is reported with the settings it
// kept. Nothing raises here; the caller keeps its interface alive or abortable around the call.
#include "app/ports.h"
#include "support/ansistring.h"

class TComPort;

// The line settings as the setting lists or the options give them, untrimmed, and the levels of
// the modem lines as the model gives them ("0" low, "1" high; empty: not given, low).
struct TPortSettingTexts {
  AnsiString BaudRate;
  AnsiString DataBits;
  AnsiString StopBits;
  AnsiString DTR{};
  AnsiString RTS{};
};

// How the texts are checked before the port is touched.
enum class TSettingsCheck {
  Full,         // RefusedPortSettings: every value the port cannot take is refused
  NumbersOnly,  // PortSettingsNumeric: only a text that is no number; the device judges the rest
};

enum class TOpenResult {
  Opened,   // the port is open with the settings
  Refused,  // the check refused a text: the port was not touched
  Failed,   // the name or the device failed (or a text is beyond the floating range)
};

struct TOpenReport {
  TOpenResult Result = TOpenResult::Failed;
  // Opened, or KeptOpen: the port's line settings in their short form ("9600 8N1").
  AnsiString LineSettings;
  // The port is open (with LineSettings) after a Refused or Failed open: it had been open before
  // and kept its name and settings. False: it is closed.
  bool KeptOpen = false;
  // Refused: which value and why, in the operator's language ("BaudRate 0 is out of range: ...").
  // Failed with KeptOpen: "Line settings 4800 7N2 refused; the port keeps 9600 8N1" when the
  // settings asked for are not the ones kept; else empty.
  AnsiString Refusal;
  // Failed: the error's own text (the serial layer's message, the conversion error, ...).
  AnsiString Error;
  // Failed: the system's description and what to do (PortErrorAdviceOf); empty when none.
  AnsiString Advice;
  // Failed: the name is a stale link of the virtual ports folder; nothing was opened.
  bool Stale = false;
  // Failed with 1.5 stop bits and data bits other than 5: the one combination no device takes.
  bool NeedsFiveDataBits = false;
};

// The short form of the port's line settings as it has them: speed, data bits, parity (always
// none here) and stop bits, "9600 8N1"; for a raw TCP network port, which cannot set them, a text
// saying the adapter's own apply.
AnsiString ShortLineSettings(const TComPort& port);

// Opens port under name with texts, checked by check, as described at the head. roots: where the
// advice looks for the ports that exist (the program's when null). The port's handlers and the
// platform are the caller's; on Refused nothing of the port changes, on Failed it is as
// ApplyPortSettings leaves it (open with its old settings, or closed).
TOpenReport OpenPortWith(TComPort& port, const AnsiString& name, const TPortSettingTexts& texts,
                         TSettingsCheck check, const TPortRoots* roots = nullptr);
