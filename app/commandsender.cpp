#include "app/commandsender.h"

#include <string_view>

#include "app/apptext.h"
#include "app/myfunction.h"
#include "app/uihooks.h"
#include "support/exceptions.h"
#include "support/textrules.h"

// The interpreter consumes the command from the front. "rest" is a view of the trimmed command's
// unread tail, so consuming is O(1) and a long command costs time in proportion to its length.
// Because rest is always a tail of a trimmed text, trimming rest only ever removes leading bytes.

namespace {

// A row token fills the row to the model's width. A width beyond this many bytes (a model with
// Width=2000000000) would build gigabytes and block the port for days: such a row is refused with
// an error instead. 65535 bytes take under six seconds at 115200 bit/s.
constexpr int kMaxRowFill = 65535;

bool StartsNumber(char c) { return isnumeric(AnsiString(1, c)); }

// TrimBlanks of a tail of a trimmed text: drops the leading bytes 0x00-0x20.
void TrimFront(std::string_view& rest) {
  std::size_t i = 0;
  while (i < rest.size() && static_cast<unsigned char>(rest[i]) <= 0x20) ++i;
  rest.remove_prefix(i);
}

// Deletes rest up to and including its first comma, or all of it when there is none.
void SkipToNextField(std::string_view& rest) {
  const std::size_t comma = rest.find(',');
  rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
}

// The number field at the front of rest, trimmed; consumes it with its comma.
AnsiString TakeNumberField(std::string_view& rest) {
  const std::size_t comma = rest.find(',');
  if (comma == std::string_view::npos) {
    AnsiString field = TrimBlanks(AnsiString(rest));
    rest = {};
    return field;
  }
  AnsiString field = TrimBlanks(AnsiString(rest.substr(0, comma)));
  rest.remove_prefix(comma + 1);
  return field;
}

// The quoted text at the front of rest (which starts with "'"): returns false for a quote that
// is never closed. On success text holds the bytes between the quotes with "''" made "'", and
// rest has lost the quoted text (opening and closing quote included).
bool TakeQuotedText(std::string_view& rest, AnsiString& text) {
  // n counts the bytes after the opening quote up to and including the closing one.
  std::size_t n = 0;
  for (;;) {
    const std::size_t p = rest.find('\'', 1 + n);
    if (p == std::string_view::npos) return false;
    n = p;  // p is the closing quote's index in rest, which is its count after the opening one
    if (p + 1 >= rest.size() || rest[p + 1] != '\'') break;
    n = p + 1;  // a doubled quote: both belong to the text
  }
  text = ReplaceText(AnsiString(rest.substr(1, n - 1)), "''", "'", rfReplaceAll);
  rest.remove_prefix(n + 1);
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
  const AnsiString trimmed = TrimBlanks(command);
  if (trimmed.empty()) {
    target.ShowMessage(AppText("ERROR"), AppText("Command is null!"));
    return;
  }
  std::string_view rest = trimmed;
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
        target.ShowMessage(AppText("ERROR"), AppText("Command is error!"));
        return;
      }
      pending += text;
      TrimFront(rest);
      SkipToNextField(rest);
      continue;
    }

    if (UpperAscii(AnsiString(rest.substr(0, 5))) == "SLEEP") {
      const std::size_t open = rest.find('(');
      if (open != std::string_view::npos) rest.remove_prefix(open + 1);
      const std::size_t close = rest.find(')');
      const AnsiString argument = close != std::string_view::npos
                                      ? TrimBlanks(AnsiString(rest.substr(0, close)))
                                      : AnsiString();
      if (!isnumeric(argument)) {
        target.ShowMessage(AppText("ERROR"), AppText("Command is error!"));
        return;
      }
      SendToCom(target, pending);
      const int milliseconds = TextToInt(argument);
      // A negative wait is no wait.
      target.Pause(milliseconds > 0 ? milliseconds : 0);
      pending.clear();
      rest.remove_prefix(close + 1);
      TrimFront(rest);
      SkipToNextField(rest);
      continue;
    }

    const AnsiString head = UpperAscii(AnsiString(rest.substr(0, 2)));
    if (head == "H1" || head == "H2" || head == "H3" || head == "H4") {
      const int row = head[1] - '0';
      const int width = target.RowWidth();
      if (width > kMaxRowFill) {
        throw Exception(AppTextF("Row width %s is too large to send (at most %s bytes)",
                                 {IntToText(width), IntToText(kMaxRowFill)}));
      }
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

    rest.remove_prefix(1);
  }
}
