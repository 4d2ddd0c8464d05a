#include "app/replymatch.h"

#include <string>

#include "app/apptext.h"
#include "app/sendrecord.h"
#include "support/textrules.h"

namespace {

// Every non-empty alternative is possible before the first byte (the parser gives no empty one;
// an empty one in a rule built otherwise never matches).
std::vector<std::size_t> Possible(const std::vector<TReplyPattern>& alternatives) {
  std::vector<std::size_t> alive;
  for (std::size_t i = 0; i < alternatives.size(); ++i) {
    if (!alternatives[i].empty()) alive.push_back(i);
  }
  return alive;
}

// Drops the alternatives that cannot take byte at place; returns the first (lowest index) one
// that byte completes, or -1.
int Narrow(const std::vector<TReplyPattern>& alternatives, std::vector<std::size_t>& alive,
           std::size_t place, unsigned char byte) {
  int complete = -1;
  std::size_t kept = 0;
  for (const std::size_t i : alive) {
    const TReplyPattern& pattern = alternatives[i];
    // Every alternative alive is longer than place (one as long would have decided already); the
    // test keeps a reading inside the pattern whatever the caller does.
    if (place >= pattern.size()) continue;
    const TReplyByte& want = pattern[place];
    if (!want.Any && want.Byte != byte) continue;
    alive[kept++] = i;
    if (complete < 0 && pattern.size() == place + 1) complete = static_cast<int>(i);
  }
  alive.resize(kept);
  return complete;
}

}  // namespace

TReplyMatcher::TReplyMatcher(const TReplyRule& rule, AnsiString written)
    : rule_(rule),
      written_(std::move(written)),
      echoDone_(!rule.Echo || written_.empty()),
      ackAlive_(Possible(rule.Ack)),
      nakAlive_(Possible(rule.Nak)) {}

void TReplyMatcher::Decide(TReplyKind kind, int alternative) {
  outcome_.Kind = kind;
  outcome_.Alternative = alternative;
}

void TReplyMatcher::FeedAnswerByte(char byte) {
  if (outcome_.Kind == TReplyKind::Unexpected) {
    outcome_.Answer += byte;
    return;
  }
  if (outcome_.Final()) {
    outcome_.Rest += byte;
    return;
  }
  const std::size_t place = outcome_.Answer.size();
  outcome_.Answer += byte;
  const auto b = static_cast<unsigned char>(byte);
  const int nak = Narrow(rule_.Nak, nakAlive_, place, b);
  const int ack = Narrow(rule_.Ack, ackAlive_, place, b);
  if (nak >= 0) {
    Decide(TReplyKind::Nak, nak);
  } else if (ack >= 0) {
    Decide(TReplyKind::Ack, ack);
  } else if (nakAlive_.empty() && ackAlive_.empty()) {
    Decide(TReplyKind::Unexpected, -1);
  }
}

const TReplyOutcome& TReplyMatcher::Feed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (outcome_.Final()) {
      // Decided: the rest of the piece goes where later bytes go, in one append.
      (outcome_.Kind == TReplyKind::Unexpected ? outcome_.Answer : outcome_.Rest)
          .append(bytes.substr(i));
      break;
    }
    if (!echoDone_) {
      const std::size_t place = outcome_.Echo.size();
      if (bytes[i] == written_[place]) {
        outcome_.Echo += bytes[i];
        echoDone_ = outcome_.Echo.size() == written_.size();
        continue;
      }
      // The line does not echo: what was held is the answer's beginning.
      echoDone_ = true;
      const AnsiString held = std::move(outcome_.Echo);
      outcome_.Echo.clear();
      for (const char c : held) FeedAnswerByte(c);
    }
    FeedAnswerByte(bytes[i]);
  }
  return outcome_;
}

const TReplyOutcome& TReplyMatcher::Expire() {
  if (outcome_.Final()) return outcome_;
  if (!echoDone_) {
    // Part of the echo came and then nothing: those bytes were the answer.
    echoDone_ = true;
    const AnsiString held = std::move(outcome_.Echo);
    outcome_.Echo.clear();
    for (const char c : held) FeedAnswerByte(c);
    if (outcome_.Final()) return outcome_;
  }
  Decide(outcome_.Answer.empty() ? TReplyKind::NoAnswer : TReplyKind::Unexpected, -1);
  return outcome_;
}

AnsiString DescribeReply(const TReplyOutcome& outcome, std::int64_t elapsedMs, int timeoutMs) {
  const AnsiString elapsed(std::to_string(elapsedMs));
  switch (outcome.Kind) {
    case TReplyKind::Ack:
      return AppTextF("Answer: ACK in %s ms", {elapsed});
    case TReplyKind::Nak:
      return AppTextF("Answer: NAK in %s ms", {elapsed});
    case TReplyKind::Unexpected:
      if (outcome.Answer.size() > kShownAnswerBytes) {
        return AppTextF("Unexpected answer: %s ... (%s bytes)",
                        {HexBytes(outcome.Answer.substr(0, kShownAnswerBytes)),
                         AnsiString(std::to_string(outcome.Answer.size()))});
      }
      return AppTextF("Unexpected answer: %s", {HexBytes(outcome.Answer)});
    case TReplyKind::NoAnswer:
      return AppTextF("No answer in %s ms", {IntToText(timeoutMs)});
    case TReplyKind::Pending:
      break;
  }
  return AppText("Waiting for the answer");
}
