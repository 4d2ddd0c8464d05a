#include "app/replyrule.h"

#include <string_view>

#include "app/apptext.h"
#include "app/displayaddress.h"
#include "app/displaymodel.h"
#include "app/quotedtext.h"
#include "app/sendrecord.h"
#include "support/textrules.h"

namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

AnsiString Column(std::size_t at) {
  return at < 0x7FFFFFFF ? IntToText(static_cast<std::int32_t>(at + 1))
                         : AnsiString(std::to_string(at + 1));
}

// A field's text as a reason shows it: at most 40 bytes of whole characters, then "...", and
// control bytes as "." (a zero byte would end the text in a message box).
AnsiString Shown(std::string_view field) {
  constexpr int kShown = 40;
  const AnsiString text(field);
  if (text.size() <= static_cast<std::size_t>(kShown)) return ShownBytes(text);
  return ShownBytes(displaymodel::FitToWidth(text, kShown)) + "...";
}

// Walks one pattern text. Every reason names the key and, where there is one, the column.
class TPatternReader {
 public:
  TPatternReader(const AnsiString& key, std::string_view text) : key_(key), text_(text) {}

  AnsiString Read(std::vector<TReplyPattern>& alternatives) {
    TReplyPattern current;
    for (;;) {
      const std::size_t start = at_;  // right after the separator, for an empty field
      SkipBlanks();
      if (AtSeparator()) {
        // Nothing stands where a field must: an empty alternative when nothing came before it in
        // this alternative either, else an empty field.
        if (current.empty() && (at_ == text_.size() || text_[at_] == '|')) {
          return AppTextF("%s: alternative %s is empty",
                          {key_, IntToText(static_cast<int>(read_.size() + 1))});
        }
        return AppTextF("%s: the field at column %s is empty", {key_, Column(start)});
      }
      AnsiString reason = ReadField(current);
      if (!reason.empty()) return reason;
      SkipBlanks();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      // The alternative ends here ("|" or the end): it must have bytes ('' alone has none).
      if (current.empty()) {
        return AppTextF("%s: alternative %s is empty",
                        {key_, IntToText(static_cast<int>(read_.size() + 1))});
      }
      read_.push_back(std::move(current));
      current.clear();
      if (at_ == text_.size()) break;
      ++at_;  // the "|"
    }
    alternatives = std::move(read_);
    return {};
  }

 private:
  void SkipBlanks() {
    while (at_ < text_.size() && IsBlank(text_[at_])) ++at_;
  }

  bool AtSeparator() const { return at_ == text_.size() || text_[at_] == ',' || text_[at_] == '|'; }

  // After a quoted text or "?" only blanks may come before the separator.
  AnsiString ExpectSeparator() {
    SkipBlanks();
    if (AtSeparator()) return {};
    return AppTextF("%s: unexpected %s at column %s (a \",\" or \"|\" must follow a field)",
                    {key_, "'" + Shown(text_.substr(at_, 1)) + "'", Column(at_)});
  }

  AnsiString ReadField(TReplyPattern& current) {
    const std::size_t start = at_;
    const char c = text_[at_];
    if (c == '\'') {
      std::string_view rest = text_.substr(at_);
      AnsiString bytes;
      if (!TakeQuotedText(rest, bytes)) {
        return AppTextF("%s: the quote at column %s is not closed", {key_, Column(start)});
      }
      at_ = text_.size() - rest.size();
      for (const char b : bytes) current.push_back({false, static_cast<unsigned char>(b)});
      return ExpectSeparator();
    }
    if (c == '?') {
      ++at_;
      current.push_back({true, 0});
      return ExpectSeparator();
    }
    // A byte number runs to the next separator; blanks inside it make it no number.
    std::size_t end = at_;
    while (end < text_.size() && text_[end] != ',' && text_[end] != '|') ++end;
    std::size_t last = end;
    while (last > at_ && IsBlank(text_[last - 1])) --last;
    const std::string_view field = text_.substr(at_, last - at_);
    at_ = end;
    // The integer scan stops at a zero byte: a field holding one is no number as a whole.
    const TDisplayAddress number = field.find('\0') == std::string_view::npos
                                       ? ParseDisplayAddress(AnsiString(field))
                                       : TDisplayAddress{0, AnsiString(field)};
    if (!number.Bad.empty()) {
      return AppTextF("%s: %s at column %s is not a byte number from 0 to 255",
                      {key_, "'" + Shown(field) + "'", Column(start)});
    }
    current.push_back({false, static_cast<unsigned char>(number.Value)});
    return {};
  }

  const AnsiString& key_;
  std::string_view text_;
  std::size_t at_ = 0;
  std::vector<TReplyPattern> read_;
};

}  // namespace

AnsiString ParseReplyPattern(const AnsiString& key, const AnsiString& text,
                             std::vector<TReplyPattern>& alternatives) {
  return TPatternReader(key, text).Read(alternatives);
}

AnsiString ParseReplyTimeout(const AnsiString& key, const AnsiString& text, int& milliseconds) {
  const AnsiString trimmed = TrimBlanks(text);
  if (trimmed.empty()) {
    milliseconds = kReplyTimeoutDefault;
    return {};
  }
  std::int32_t value = 0;
  if (trimmed.find('\0') != AnsiString::npos || !ScanInt(trimmed, value) ||
      value < kReplyTimeoutMin || value > kReplyTimeoutMax) {
    return AppTextF("%s: %s is not a number of milliseconds from %s to %s",
                    {key, "'" + Shown(trimmed) + "'", IntToText(kReplyTimeoutMin),
                     IntToText(kReplyTimeoutMax)});
  }
  milliseconds = value;
  return {};
}

AnsiString ParseReplyEcho(const AnsiString& key, const AnsiString& text, bool& echo) {
  const AnsiString trimmed = TrimBlanks(text);
  if (trimmed.empty() || trimmed == "0" || trimmed == "1") {
    echo = trimmed == "1";
    return {};
  }
  return AppTextF("%s: %s is neither 0 (no echo) nor 1 (the line echoes every byte written)",
                  {key, "'" + Shown(trimmed) + "'"});
}

AnsiString ParseReplyRule(const AnsiString& ack, const AnsiString& nak, const AnsiString& timeout,
                          const AnsiString& echo, TReplyRule& rule) {
  using namespace displaymodel;
  TReplyRule read;
  const AnsiString ackText = TrimBlanks(ack);
  const AnsiString nakText = TrimBlanks(nak);
  AnsiString reason;
  if (!ackText.empty()) reason = ParseReplyPattern(kReplyAckKey, ackText, read.Ack);
  if (reason.empty() && !nakText.empty()) {
    reason = ParseReplyPattern(kReplyNakKey, nakText, read.Nak);
  }
  if (reason.empty()) reason = ParseReplyTimeout(kReplyTimeoutKey, timeout, read.TimeoutMs);
  if (reason.empty()) reason = ParseReplyEcho(kReplyEchoKey, echo, read.Echo);
  if (reason.empty() && ackText.empty() && nakText.empty()) {
    reason =
        AppTextF("neither %s= nor %s= gives the answer to wait for", {kReplyAckKey, kReplyNakKey});
  }
  if (reason.empty()) rule = std::move(read);
  return reason;
}

AnsiString ReplyPatternText(const std::vector<TReplyPattern>& alternatives) {
  AnsiString text;
  for (std::size_t a = 0; a < alternatives.size(); ++a) {
    if (a > 0) text += '|';
    for (std::size_t i = 0; i < alternatives[a].size(); ++i) {
      if (i > 0) text += ',';
      const TReplyByte& b = alternatives[a][i];
      text += b.Any ? AnsiString("?") : IntToText(b.Byte);
    }
  }
  return text;
}
