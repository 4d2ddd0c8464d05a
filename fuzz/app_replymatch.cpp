// Any bytes as a [Reply] section and the bytes read after one write, through the pattern parser and
// the matcher. The input is lines: the first gives the options (its first byte: bit 0 Echo on) and
// the sizes of the pieces the read bytes arrive in (one byte each, size = byte % 16); then Ack=,
// Nak=, the bytes written, and everything after the fourth line end is the bytes read. Checks,
// besides what ASan and UBSan watch:
// - a pattern read gives non-empty alternatives that read back the same from their written form;
//   a pattern refused gives a reason led by its key and leaves the alternatives unchanged;
// - every byte read is the echo, the answer or the rest, in that order, and the echo is the
//   beginning of the bytes written;
// - an ACK or NAK answer is exactly the completed alternative, and no alternative completed on an
//   earlier byte; with a NAK and an ACK both complete, it is NAK;
// - a decision stays as it was as more bytes come;
// - the outcome does not depend on how the bytes are cut into pieces.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/replymatch.h"
#include "app/replyrule.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

std::string_view TakeLine(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  return line;
}

bool Fits(const TReplyPattern& pattern, std::string_view bytes) {
  if (pattern.size() != bytes.size()) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (!pattern[i].Any && pattern[i].Byte != static_cast<unsigned char>(bytes[i])) return false;
  }
  return true;
}

// True when some alternative fits a beginning of answer shorter than length.
bool AnyFitsBefore(const std::vector<TReplyPattern>& alternatives, std::string_view answer,
                   std::size_t length) {
  for (const TReplyPattern& p : alternatives) {
    if (!p.empty() && p.size() < length && Fits(p, answer.substr(0, p.size()))) return true;
  }
  return false;
}

std::vector<TReplyPattern> Parse(const char* key, std::string_view text) {
  const std::vector<TReplyPattern> before = {{{true, 0}}};
  std::vector<TReplyPattern> read = before;
  const AnsiString reason = ParseReplyPattern(key, AnsiString(text), read);
  if (!reason.empty()) {
    Check(reason.rfind(std::string(key) + ": ", 0) == 0);
    Check(read == before);
    return {};
  }
  Check(!read.empty());
  for (const TReplyPattern& p : read) Check(!p.empty());
  std::vector<TReplyPattern> again;
  Check(ParseReplyPattern(key, ReplyPatternText(read), again).empty());
  Check(again == read);
  return read;
}

void CheckOutcome(const TReplyRule& rule, const std::string& written, const std::string& fed,
                  const TReplyOutcome& out) {
  Check(out.Echo + out.Answer + out.Rest == fed);
  Check(out.Used() + out.Rest.size() == fed.size());
  Check(written.compare(0, out.Echo.size(), out.Echo) == 0);
  if (out.Kind == TReplyKind::Ack || out.Kind == TReplyKind::Nak) {
    const auto& list = out.Kind == TReplyKind::Ack ? rule.Ack : rule.Nak;
    Check(out.Alternative >= 0 && static_cast<std::size_t>(out.Alternative) < list.size());
    Check(Fits(list[static_cast<std::size_t>(out.Alternative)], out.Answer));
    Check(!AnyFitsBefore(rule.Ack, out.Answer, out.Answer.size()));
    Check(!AnyFitsBefore(rule.Nak, out.Answer, out.Answer.size()));
    if (out.Kind == TReplyKind::Ack) {
      for (const TReplyPattern& p : rule.Nak) Check(!Fits(p, out.Answer));
    }
  } else {
    Check(out.Alternative == -1);
    Check(out.Rest.empty() || out.Kind == TReplyKind::NoAnswer);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view options = TakeLine(rest);
  const std::string_view ack = TakeLine(rest);
  const std::string_view nak = TakeLine(rest);
  const std::string written(TakeLine(rest));
  const std::string read(rest);

  TReplyRule rule;
  rule.Ack = Parse("Ack", ack);
  rule.Nak = Parse("Nak", nak);
  rule.Echo = !options.empty() && (options[0] & 1) != 0;
  // The other two values of the section, from the bytes written as text.
  int timeout = 0;
  const AnsiString timeoutReason = ParseReplyTimeout("Timeout", written, timeout);
  Check(timeoutReason.empty() ? timeout >= kReplyTimeoutMin && timeout <= kReplyTimeoutMax
                              : timeout == 0);
  bool echo = false;
  (void)ParseReplyEcho("Echo", written, echo);

  // In the pieces the options give, then all at once, then byte by byte.
  TReplyMatcher pieces(rule, written);
  std::string fed;
  std::size_t at = 0;
  TReplyKind decided = TReplyKind::Pending;
  TReplyOutcome first;
  for (std::size_t i = 1; at < read.size(); ++i) {
    const std::size_t n = i < options.size() ? static_cast<unsigned char>(options[i]) % 16 : 16;
    const std::string piece = read.substr(at, n);
    at += piece.size();
    fed += piece;
    const TReplyOutcome& out = pieces.Feed(piece);
    CheckOutcome(rule, written, fed, out);
    if (decided != TReplyKind::Pending) {
      Check(out.Kind == decided && out.Alternative == first.Alternative && out.Echo == first.Echo);
      Check(out.Answer.compare(0, first.Answer.size(), first.Answer) == 0);
      if (decided != TReplyKind::Unexpected) Check(out.Answer == first.Answer);
    } else if (out.Final()) {
      decided = out.Kind;
      first = out;
    }
  }
  TReplyMatcher whole(rule, written);
  TReplyMatcher bytes(rule, written);
  whole.Feed(read);
  for (const char c : read) bytes.Feed(std::string_view(&c, 1));
  const TReplyOutcome& a = pieces.Outcome();
  for (const TReplyOutcome* b : {&whole.Outcome(), &bytes.Outcome()}) {
    Check(a.Kind == b->Kind && a.Alternative == b->Alternative && a.Echo == b->Echo &&
          a.Answer == b->Answer && a.Rest == b->Rest);
  }
  const TReplyOutcome& ended = pieces.Expire();
  Check(ended.Final());
  CheckOutcome(rule, written, fed, ended);
  (void)DescribeReply(ended, 0, timeout);
  return 0;
}
