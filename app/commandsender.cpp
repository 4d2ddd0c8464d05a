#include "app/commandsender.h"

#include <string_view>

#include "app/apptext.h"
#include "app/bracefield.h"
#include "app/clockfield.h"
#include "app/myfunction.h"
#include "app/quotedtext.h"
#include "app/uihooks.h"
#include "app/writefields.h"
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

// The next place of a byte at or after a place, for places that only grow: a search is made again
// only once the interpreter has passed the byte found before, so the "{" of a command cost its
// length once together, however many there are.
class TNextByte {
 public:
  explicit TNextByte(char byte) : byte_(byte) {}
  std::size_t From(std::string_view text, std::size_t from) {
    if (!known_ || (found_ != std::string_view::npos && found_ < from)) {
      found_ = text.find(byte_, from);
      known_ = true;
    }
    return found_;
  }

 private:
  char byte_;
  bool known_ = false;
  std::size_t found_ = std::string_view::npos;
};

// The brace fields of a command and the state they share across its writes.
class TBraceFields {
 public:
  TBraceFields(TSendTarget& target, const AnsiString& command, std::string_view trimmed)
      : target_(target), trimmed_(trimmed) {
    while (lead_ < command.size() && static_cast<unsigned char>(command[lead_]) <= 0x20) ++lead_;
  }

  // rest starts with "{". Returns false when it is no field (the "{" is then dropped as before);
  // otherwise the field has been applied and consumed up to the next comma, or it failed, which
  // sets Failed().
  bool Take(std::string_view& rest, AnsiString& pending) {
    const std::size_t at = trimmed_.size() - rest.size();
    const std::size_t comma = commas_.From(trimmed_, at);
    const std::size_t close = closes_.From(trimmed_, at);
    if (close == std::string_view::npos || (comma != std::string_view::npos && comma < close)) {
      return false;
    }
    const TBraceResult read = ReadBraceField(trimmed_.substr(at, close - at + 1), close - at);
    if (read.Read == TBraceRead::NoField) return false;
    const AnsiString place = AppTextF("%s at column %s", {read.Text, ColumnOf(at)});
    if (read.Read == TBraceRead::Error) {
      Fail(place + ": " + read.Reason);
      return true;
    }
    const TBraceField& field = read.Field;
    if (field.Kind == TFieldKind::Address) {
      const AnsiString reason = AddAddress(field, pending);
      if (!reason.empty()) {
        Fail(place + ": " + reason);
        return true;
      }
    } else if (field.Kind == TFieldKind::Time) {
      pending += FormatClock(field.Format, field.Bcd, target_.Now());
    } else {
      const AnsiString reason = write_.Add(field, place, pending);
      if (!reason.empty()) {
        Fail(reason);
        return true;
      }
    }
    SkipToNextField(rest);
    return true;
  }

  // Fills in the write's lengths and checksums; false (after the message) when one cannot be.
  bool Complete(AnsiString& pending) {
    if (write_.Empty()) return true;
    const AnsiString reason = write_.Complete(pending);
    if (reason.empty()) return true;
    Fail(reason);
    return false;
  }

  bool Failed() const { return failed_; }

 private:
  void Fail(const AnsiString& reason) {
    failed_ = true;
    target_.CommandError(reason);
    target_.ShowMessage(AppText("ERROR"), AppText("Command is error!"));
  }

  // The 1-based column of a place of the trimmed command in the command as written.
  AnsiString ColumnOf(std::size_t at) const {
    const std::size_t column = lead_ + at + 1;
    return column <= 0x7FFFFFFF ? IntToText(static_cast<std::int32_t>(column))
                                : AnsiString(std::to_string(column));
  }

  AnsiString AddAddress(const TBraceField& field, AnsiString& pending) {
    const TDisplayAddress address = target_.Address();
    if (!address.Bad.empty()) {
      return AppTextF("the display's address %s is not a number from 0 to 255",
                      {"'" + ShownField(address.Bad) + "'"});
    }
    const int value = address.Value;
    static const char kHex[] = "0123456789ABCDEF";
    switch (field.Address) {
      case TAddressForm::Byte:
        pending += static_cast<char>(value);
        break;
      case TAddressForm::Hex2:
        pending += kHex[(value >> 4) & 0x0F];
        pending += kHex[value & 0x0F];
        break;
      case TAddressForm::Dec2:
        if (value > 99) {
          return AppTextF("address %s does not fit in %s decimal digits", {IntToText(value), "2"});
        }
        pending += static_cast<char>('0' + value / 10);
        pending += static_cast<char>('0' + value % 10);
        break;
      case TAddressForm::Dec3:
        pending += static_cast<char>('0' + value / 100);
        pending += static_cast<char>('0' + value / 10 % 10);
        pending += static_cast<char>('0' + value % 10);
        break;
    }
    return {};
  }

  TSendTarget& target_;
  std::string_view trimmed_;
  std::size_t lead_ = 0;  // the blanks trimmed from the front of the command
  TNextByte commas_{','};
  TNextByte closes_{'}'};
  TWriteFields write_;
  bool failed_ = false;
};

}  // namespace

TDisplayAddress TSendTarget::Address() { return {}; }

TLocalTime TSendTarget::Now() { return LocalTimeNow(); }

void TSendTarget::CommandError(const AnsiString&) {}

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
  TBraceFields braces(target, command, trimmed);
  for (;;) {
    if (rest.empty()) {
      if (!braces.Complete(pending)) return;
      SendToCom(target, pending);
      return;
    }
    const char c = rest[0];

    if (c == '{' && braces.Take(rest, pending)) {
      if (braces.Failed()) return;
      continue;
    }

    if (StartsNumber(c)) {
      pending +=
          numstobytes(TakeNumberField(rest), [&](const AnsiString& title, const AnsiString& text) {
            target.ShowMessage(title, text);
          });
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
      if (!braces.Complete(pending)) return;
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
