#pragma once
// What a display answers to a write: the rule of a model's [Reply] section.
//
// How it works: a pattern is written like a command string's bytes: comma-separated fields, each a
// byte number of the command language (decimal or "0x" hexadecimal, 0 to 255, a digit first, as
// app/displayaddress.h reads one) or a quoted text ('ABC', '' for a quote inside, as
// app/quotedtext.h reads one), plus "?" for any one byte; "|" outside quotes separates
// alternatives. Blanks around fields are ignored. "6|2,?,3,0,'S',?,?,?,?,3" is the byte 0x06 or
// a ten-byte frame. Unlike a command string a pattern has no fields to drop: an empty field, an
// empty alternative, or anything after a closing quote or a "?" but blanks and a separator is
// refused, since a pattern that silently means something else would judge every answer wrongly.
//
// The section's keys: Ack= and Nak= (patterns; at least one of them), Timeout= (milliseconds to
// wait for the answer, kReplyTimeoutMin..kReplyTimeoutMax, default 500, read as the model's
// numbers are: decimal, "$1F4", "0x1F4") and Echo= (0 or 1, default 0: 1 says the line gives back
// every byte written before the answer). An empty value counts as a missing key.
//
// Errors: every parse returns its reason (GBK, in the operator's language, led by the key:
// "Ack: the quote at column 5 is not closed") and leaves the result it was given unchanged.
// Nothing here raises except std::bad_alloc.
#include <cstdint>
#include <vector>

#include "support/ansistring.h"

// One byte of a pattern: a fixed byte, or any byte ("?").
struct TReplyByte {
  bool Any = false;
  unsigned char Byte = 0;  // when Any is false

  bool operator==(const TReplyByte&) const = default;
};

// One alternative: the bytes of an answer, in order. Never empty when parsed.
using TReplyPattern = std::vector<TReplyByte>;

inline constexpr int kReplyTimeoutDefault = 500;
inline constexpr int kReplyTimeoutMin = 1;
inline constexpr int kReplyTimeoutMax = 600000;

struct TReplyRule {
  std::vector<TReplyPattern> Ack;  // alternatives, in the order written
  std::vector<TReplyPattern> Nak;
  int TimeoutMs = kReplyTimeoutDefault;
  bool Echo = false;

  bool operator==(const TReplyRule&) const = default;
};

// The alternatives of pattern text for key (the key only names the reasons). Empty result: done,
// alternatives replaced. Otherwise the reason, and alternatives unchanged.
AnsiString ParseReplyPattern(const AnsiString& key, const AnsiString& text,
                             std::vector<TReplyPattern>& alternatives);

// Timeout= (blanks around it ignored; "" gives the default).
AnsiString ParseReplyTimeout(const AnsiString& key, const AnsiString& text, int& milliseconds);

// Echo= (blanks around it ignored; "" gives 0).
AnsiString ParseReplyEcho(const AnsiString& key, const AnsiString& text, bool& echo);

// The whole section from its four values (as read, "" for a missing key): the first reason in the
// order Ack, Nak, Timeout, Echo, or the reason that neither Ack nor Nak is given; rule unchanged
// then.
AnsiString ParseReplyRule(const AnsiString& ack, const AnsiString& nak, const AnsiString& timeout,
                          const AnsiString& echo, TReplyRule& rule);

// The pattern written back in the form it was read from: byte numbers in decimal, "?" for any
// byte, "," between bytes and "|" between alternatives ("6|2,?,3"). Parsing the result gives the
// same alternatives.
AnsiString ReplyPatternText(const std::vector<TReplyPattern>& alternatives);
