/*
 * Keeps the serial layer's error texts in a table indexed by code minus one. InitPortErrorMessages
 * fills the table through the translation lookup and FinalizePortErrorMessages empties it.
 * g_filled chooses between the table and the untranslated stored texts. ComposePortErrorMessage
 * converts the chosen text to the ANSI code page. For a system error it first appends the
 * translated suffix, so the number is substituted into the converted bytes.
 */
#include "serial/porterrors.h"

#include <array>

#include "i18n/gnugettext.h"
#include "support/codepage.h"

namespace {

// Entry code - 1 holds the text of that code. These English texts are also the keys handed to the
// translation lookup.
const std::array<const char16_t*, kPortErrorCount> kStoredTexts = {
    u"Unable to open com port",
    u"WriteFile function failed",
    u"ReadFile function failed",
    u"Invalid Async parameter",
    u"PurgeComm function failed",
    u"Unable to get async status",
    u"SetCommState function failed",
    u"SetCommTimeouts failed",
    u"SetupComm function failed",
    u"ClearCommError function failed",
    u"GetCommModemStatus function failed",
    u"EscapeCommFunction function failed",
    u"TransmitCommChar function failed",
    u"Cannot set property while connected",
    u"EnumPorts function failed",
    u"Failed to store settings",
    u"Failed to load settings",
    u"Link (un)registration failed",
    u"Cannot change led state if ComPort is selected",
    u"Cannot wait for event if event thread is created",
    u"WaitForEvent method failed",
    u"A component is linked to OnRxBuf event",
    u"Registry error",
};

const char16_t kSuffix[] = u" (win error code: %d)";

// Filled once at start-up, read from any thread afterwards.
std::array<std::u16string, kPortErrorCount> g_messages;
bool g_filled = false;

// Codes are 1-based, so 0 and 24 are rejected and every index code - 1 used below lies in 0..22.
bool ValidCode(int code) { return code >= 1 && code <= kPortErrorCount; }

// Replaces the first "%d" by the number and "%%" by "%"; every other byte stays.
AnsiString FormatNumber(const AnsiString& format, int number) {
  AnsiString out;
  bool used = false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A '%' that is the last byte has no partner and is copied as it is, so "50%" stays "50%".
    if (format[i] == '%' && i + 1 < format.size()) {
      const char next = format[i + 1];
      if (next == '%') {
        out += '%';
        ++i;
        continue;
      }
      // Only the first %d is replaced, so "%d/%d" with 5 gives "5/%d".
      if (next == 'd' && !used) {
        out += std::to_string(number);
        used = true;
        ++i;
        continue;
      }
    }
    out += format[i];
  }
  return out;
}

}  // namespace

void InitPortErrorMessages() {
  // The serial layer's catalogue "cport" joins the domains searched for resource strings.
  RegisterStringDomain("cport");
  for (int code = 1; code <= kPortErrorCount; ++code) {
    g_messages[code - 1] = TranslatePortText(kStoredTexts[code - 1]);
  }
  // Set only after every entry is written, so PortErrorText never reads a half-filled table.
  g_filled = true;
}

void FinalizePortErrorMessages() {
  // Cleared before the entries are emptied, so lookups fall back to the stored texts rather than
  // returning empty entries.
  g_filled = false;
  // Swapping with a fresh string releases each entry's storage, which clear() alone need not do.
  for (auto& text : g_messages) std::u16string().swap(text);
}

// The lookup in the domain "default" (unchanged while the translation layer is not running).
std::u16string TranslatePortText(const std::u16string& text) { return Translate(text); }

std::u16string PortErrorSuffix() { return TranslatePortText(kSuffix); }

std::u16string StoredPortErrorText(int portErrorCode) {
  return ValidCode(portErrorCode) ? std::u16string(kStoredTexts[portErrorCode - 1])
                                  : std::u16string();
}

std::u16string PortErrorText(int portErrorCode) {
  if (!ValidCode(portErrorCode)) return std::u16string();
  return g_filled ? g_messages[portErrorCode - 1] : StoredPortErrorText(portErrorCode);
}

AnsiString ComposePortErrorMessage(int portErrorCode) {
  return Utf16ToGbk(PortErrorText(portErrorCode));
}

AnsiString ComposePortErrorMessage(int portErrorCode, int systemErrorCode) {
  // Untranslated, code 2 with system error 5 gives "WriteFile function failed (win error code:
  // 5)".
  return FormatNumber(Utf16ToGbk(PortErrorText(portErrorCode) + PortErrorSuffix()),
                      systemErrorCode);
}
