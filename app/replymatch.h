#pragma once
// Judges the bytes read after one write against a model's reply rule (app/replyrule.h).
//
// How it works: one TReplyMatcher per write. The bytes read after the write are fed in the pieces
// they arrive in; after each piece the outcome says whether an answer is still possible
// (Pending), which alternative of Ack or Nak the answer completed, or that no alternative can
// match any more (Unexpected). The matcher keeps the alternatives still possible and drops one at
// the first byte it cannot take, so every byte is looked at once per alternative.
//
// Decisions:
// - The first alternative to be complete decides, at the byte that completes it: with Ack=6|6,?
//   the byte 06 is an ACK at once, and 06 01 is that ACK followed by one byte that belongs to
//   nothing (Rest). So a shorter alternative that is a prefix of a longer one hides the longer.
// - When a Nak and an Ack alternative are complete at the same byte, the answer is NAK (Ack=?
//   with Nak=21: 15 is NAK), so a refusal is never reported as success. Between alternatives of
//   one kind, the first written wins.
// - Echo: with the rule's Echo on, the first bytes read are compared with the bytes written; when
//   all of them came back they are the echo, and the answer follows them. At the first byte that
//   differs, the bytes held so far and that byte are the answer instead (the line does not echo).
// - Bytes after an ACK or NAK, or after the wait ended, belong to nothing: they are kept in Rest.
//   Bytes after an Unexpected outcome join its bytes, so the whole odd answer can be shown.
// - The wait itself is the caller's: the matcher only says Pending. When the caller's time is up
//   it calls Expire, which ends the wait: no byte at all (or only the whole echo) is NoAnswer;
//   bytes still held as a possible echo are judged as the answer (an ACK the line sent instead of
//   the echo is still an ACK, told when the wait ends); an answer begun but not complete is
//   Unexpected.
//
// Nothing here fails or raises except std::bad_alloc; any bytes in any pieces are taken.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/replyrule.h"
#include "support/ansistring.h"

enum class TReplyKind {
  Pending,     // the answer may still come or go on
  Ack,         // an Ack alternative is complete
  Nak,         // a Nak alternative is complete
  Unexpected,  // no alternative can match the bytes read
  NoAnswer,    // the wait ended (Expire) without an answer byte
};

struct TReplyOutcome {
  TReplyKind Kind = TReplyKind::Pending;
  // Ack and Nak: the index of the completed alternative in the rule's Ack or Nak list.
  int Alternative = -1;
  // The bytes taken as the echo of the write. While Pending with Echo on, the bytes that equal
  // the written ones so far (they may still turn out to be the answer).
  AnsiString Echo;
  // Ack and Nak: the bytes of the answer; Unexpected: every byte read after the echo; Pending: the
  // answer's bytes so far.
  AnsiString Answer;
  // Bytes read after an ACK, a NAK or the end of the wait: they belong to no answer.
  AnsiString Rest;

  // How many of the bytes read the outcome used (echo and answer); the others are Rest.
  std::size_t Used() const { return Echo.size() + Answer.size(); }
  bool Final() const { return Kind != TReplyKind::Pending; }
};

class TReplyMatcher {
 public:
  // written: the bytes of the write whose answer is awaited (compared with the echo).
  TReplyMatcher(const TReplyRule& rule, AnsiString written);

  // Takes the next bytes read. Returns the outcome so far.
  const TReplyOutcome& Feed(std::string_view bytes);
  // The caller's wait is over: ends a Pending outcome as described above (a final one stays).
  const TReplyOutcome& Expire();
  const TReplyOutcome& Outcome() const { return outcome_; }

 private:
  void FeedAnswerByte(char byte);
  void Decide(TReplyKind kind, int alternative);

  TReplyRule rule_;
  AnsiString written_;
  bool echoDone_;
  std::vector<std::size_t> ackAlive_;  // indices of alternatives still possible
  std::vector<std::size_t> nakAlive_;
  TReplyOutcome outcome_;
};

// The line that tells the outcome, in the operator's language (GBK), the same in the window and
// in ledsend: "Answer: ACK in 12 ms", "Answer: NAK in 12 ms", "No answer in 500 ms",
// "Unexpected answer: 15 02 41" (the answer's bytes as app/sendrecord.h's HexBytes writes them;
// beyond kShownAnswerBytes the first ones and the count: "Unexpected answer: 78 78 ... (4096
// bytes)"), "Waiting for the answer" while Pending. elapsedMs: from the end of the write to the
// decision; timeoutMs: the rule's Timeout.
inline constexpr std::size_t kShownAnswerBytes = 64;
AnsiString DescribeReply(const TReplyOutcome& outcome, std::int64_t elapsedMs, int timeoutMs);
