#include "app/commandsender.h"

#include "app/myfunction.h"
#include "app/uihooks.h"
#include "support/textrules.h"

namespace {

const char kErrorTitle[] = "ERROR";
const char kCommandNull[] = "Command is null!";
const char kCommandError[] = "Command is error!";

bool StartsNumber(char c) { return isnumeric(AnsiString(1, c)); }

// Deletes rest up to and including its first comma, or all of it when there is none.
void SkipToNextField(AnsiString& rest) {
  const int comma = FindPos(",", rest);
  if (comma == 0) {
    rest.clear();
  } else {
    CutText(rest, 1, comma);
  }
}

// The number field at the front of rest; consumes it with its comma.
AnsiString TakeNumberField(AnsiString& rest) {
  const int comma = FindPos(",", rest);
  if (comma == 0) {
    const AnsiString field = TrimBlanks(rest);
    rest.clear();
    return field;
  }
  const AnsiString field = TrimBlanks(SubText(rest, 1, comma - 1));
  CutText(rest, 1, comma);
  return field;
}

// The quoted text at the front of rest (which starts with "'"): returns false for a quote that
// is never closed. On success text holds the bytes between the quotes with "''" made "'", and
// rest has lost the quoted text (opening and closing quote included).
bool TakeQuotedText(AnsiString& rest, AnsiString& text) {
  AnsiString s = SubText(rest, 2, static_cast<std::int64_t>(rest.size()));
  std::int64_t n = 0;
  for (;;) {
    const int p = FindPos("'", s);
    if (p == 0) return false;
    n += p;
    CutText(s, 1, p);
    if (s.empty() || s[0] != '\'') break;
    CutText(s, 1, 1);
    n += 1;
  }
  text = ReplaceText(SubText(rest, 2, n - 1), "''", "'", rfReplaceAll);
  CutText(rest, 1, n + 1);
  return true;
}

}  // namespace

void TSendTarget::ShowMessage(const AnsiString& title, const AnsiString& text) {
  uihooks::ShowMessageBox(title, text);
}

void SendToCom(TSendTarget& target, const AnsiString& bytes) {
  target.WriteBytes(bytes);
  target.Pause(kWritePauseMs);
}

void SendOut(TSendTarget& target, const AnsiString& command) {
  AnsiString rest = TrimBlanks(command);
  if (rest.empty()) {
    target.ShowMessage(kErrorTitle, kCommandNull);
    return;
  }
  AnsiString pending;
  for (;;) {
    if (rest.empty()) {
      SendToCom(target, pending);
      return;
    }
    const char c = rest[0];

    if (StartsNumber(c)) {
      pending += numstobytes(TakeNumberField(rest));
      continue;
    }

    if (c == '\'') {
      AnsiString text;
      if (!TakeQuotedText(rest, text)) {
        target.ShowMessage(kErrorTitle, kCommandError);
        return;
      }
      pending += text;
      rest = TrimBlanks(rest);
      SkipToNextField(rest);
      continue;
    }

    if (UpperAscii(SubText(rest, 1, 5)) == "SLEEP") {
      const int open = FindPos("(", rest);
      if (open > 0) CutText(rest, 1, open);
      const int close = FindPos(")", rest);
      const AnsiString argument =
          close > 0 ? TrimBlanks(SubText(rest, 1, close - 1)) : AnsiString();
      if (!isnumeric(argument)) {
        target.ShowMessage(kErrorTitle, kCommandError);
        return;
      }
      SendToCom(target, pending);
      const int milliseconds = TextToInt(argument);
      // A negative wait is no wait.
      target.Pause(milliseconds > 0 ? milliseconds : 0);
      pending.clear();
      CutText(rest, 1, close);
      rest = TrimBlanks(rest);
      SkipToNextField(rest);
      continue;
    }

    const AnsiString head = UpperAscii(SubText(rest, 1, 2));
    if (head == "H1" || head == "H2" || head == "H3" || head == "H4") {
      const int row = head[1] - '0';
      const int width = target.RowWidth();
      AnsiString text = target.RowText(row);
      if (static_cast<std::int64_t>(text.size()) > width) {
        text = SubText(text, 1, width);
        target.SetRowText(row, text);
      }
      pending += text;
      pending += fillstr("", width - static_cast<int>(text.size()), " ");
      SkipToNextField(rest);
      continue;
    }

    CutText(rest, 1, 1);
  }
}
