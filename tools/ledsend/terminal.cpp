/*
 * Decides once whether the terminal uses a GBK-family code set and converts code page text to
 * UTF-8 and back only when it does not. It writes every message as one flushed line on standard
 * error. Usage errors add the pointer to --help and yield kUsage.
 */
#include "tools/ledsend/terminal.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "support/codepage.h"
#include "support/exceptions.h"
#include "support/textrules.h"

namespace ledsend {

// The GBK family: "zh_CN.GBK", "zh_CN.GB18030", "zh_CN.gb2312", "zh_CN.euc-cn".
bool TerminalIsGbk() {
  // The lambda runs on the first call only, so the answer holds for the whole run even if the
  // environment changes later.
  static const bool gbk = [] {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): no setenv runs
      // Only the first non-empty variable decides: a value without a dot, such as "C", means not
      // GBK even when a later variable names GBK.
      if (!value || !*value) continue;
      const std::string locale = value;
      const std::size_t dot = locale.find('.');
      if (dot == std::string::npos) return false;
      std::string codeset;
      // The code set ends at an '@' modifier, and dashes and underscores are dropped before
      // upper-casing, so "euc-cn@x" compares as "EUCCN".
      for (const char c : locale.substr(dot + 1)) {
        if (c == '@') break;
        if (c != '-' && c != '_')
          codeset += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      return codeset == "GBK" || codeset == "GB18030" || codeset == "GB2312" || codeset == "EUCCN";
    }
    return false;
  }();
  return gbk;
}

std::string ToTerminal(const AnsiString& text) { return TerminalIsGbk() ? text : GbkToUtf8(text); }
AnsiString FromTerminal(const std::string& text) {
  return TerminalIsGbk() ? text : Utf8ToGbk(text);
}

void Line(const std::string& text) {
  (void)std::fprintf(stderr, "%s\n", text.c_str());
  (void)std::fflush(stderr);
}

void GeneralError(const Exception& e) { Line("error: " + ToTerminal(ErrorDisplayText(e.Message))); }

int Usage(const std::string& message) {
  Line("ledsend: " + message);
  Line("Try 'ledsend --help' for more information.");
  return kUsage;
}

}  // namespace ledsend
