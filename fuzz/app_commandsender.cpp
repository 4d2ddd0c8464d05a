// Any bytes as a command string through the command interpreter, brace fields included, with a
// host that records instead of writing or waiting. Checks, besides what ASan and UBSan watch:
// - a command error ends the command: its reason is followed by the one "Command is error!" box
//   and nothing else;
// - the reason names the field and its column, and that column holds the field's "{";
// - the same command gives the same writes, pauses and messages a second time.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/commandsender.h"
#include "app/uihooks.h"
#include "support/exceptions.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

class TRecorder : public TSendTarget {
 public:
  std::vector<std::string> events;
  std::string rows[5] = {"", "HELLO", "\xd6\xd0\xce\xc4", "", "12345678901234567890"};

  AnsiString RowText(int row) override { return rows[row]; }
  void SetRowText(int row, const AnsiString& text) override { rows[row] = text; }
  int RowWidth() override { return 8; }
  void WriteBytes(const AnsiString& bytes) override { events.push_back("w" + bytes); }
  void Pause(int milliseconds) override { events.push_back("p" + std::to_string(milliseconds)); }
  void ShowMessage(const AnsiString& title, const AnsiString& text) override {
    events.push_back("b" + title + ":" + text);
  }
  TDisplayAddress Address() override { return {26, ""}; }
  TLocalTime Now() override { return {2026, 12, 13, 8, 30, 0, 0}; }
  void CommandError(const AnsiString& reason) override { events.push_back("r" + reason); }
};

std::vector<std::string> Run(const std::string& command) {
  TRecorder target;
  const auto previous = uihooks::SetMessageBoxFunction(
      [&](const AnsiString& title, const AnsiString& text) { target.ShowMessage(title, text); });
  try {
    SendOut(target, command);
  } catch (const Exception& e) {
    target.events.push_back("x" + e.Message);
  }
  uihooks::SetMessageBoxFunction(previous);
  return target.events;
}

// "{FIELD...} at column N: ..." where the command's byte N is "{" and the field as shown is the
// command's text from there (cut to its start and "..." when long). The field's own text may hold
// " at column " too: one of the places must fit.
void CheckReason(const std::string& command, const std::string& reason) {
  Check(!reason.empty() && reason[0] == '{');
  const std::string marker = " at column ";
  bool placed = false;
  for (std::size_t at = reason.find(marker); at != std::string::npos && !placed;
       at = reason.find(marker, at + 1)) {
    std::size_t column = 0;
    std::size_t i = at + marker.size();
    while (i < reason.size() && reason[i] >= '0' && reason[i] <= '9' && column <= command.size()) {
      column = column * 10 + static_cast<std::size_t>(reason[i] - '0');
      ++i;
    }
    if (column < 1 || column > command.size() || reason.compare(i, 2, ": ") != 0) continue;
    std::string shown = reason.substr(0, at);
    if (shown.size() > 3 && shown.compare(shown.size() - 3, 3, "...") == 0) {
      shown.resize(shown.size() - 3);
    }
    placed = command[column - 1] == '{' && command.compare(column - 1, shown.size(), shown) == 0;
  }
  Check(placed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string command(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> events = Run(command);
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i][0] != 'r') continue;
    CheckReason(command, events[i].substr(1));
    Check(i + 2 == events.size() && events[i + 1] == "bERROR:Command is error!");
  }
  Check(Run(command) == events);
  return 0;
}
