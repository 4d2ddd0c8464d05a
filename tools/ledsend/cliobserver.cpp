#include "tools/ledsend/cliobserver.h"

#include <cerrno>

#include "app/sendrecord.h"
#include "app/uihooks.h"

namespace ledsend {

void TCliObserver::Writing(const AnsiString& bytes) { Print(WriteLine(bytes)); }

void TCliObserver::Pausing(int milliseconds, std::int64_t) { Print(SleepLine(milliseconds)); }

void TCliObserver::Message(const AnsiString& title, const AnsiString& text) {
  messageShown = true;
  AnsiString reason;
  reason.swap(reason_);
  uihooks::ShowMessageBox(title, reason.empty() ? text : text + " " + reason);
}

void TCliObserver::Print(const std::string& line) {
  if (dryOut_) {
    errno = 0;
    if (std::fprintf(dryOut_, "%s\n", line.c_str()) < 0 || std::ferror(dryOut_)) {
      throw TOutputLost{errno != 0 ? errno : EIO};
    }
  }
  if (verboseOut_) {
    (void)std::fprintf(verboseOut_, "%s\n", line.c_str());
    (void)std::fflush(verboseOut_);
  }
}

}  // namespace ledsend
