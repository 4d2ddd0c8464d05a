// The bytes read after a write, fed in the pieces they arrive in, judged against a reply rule:
// alternatives, "?", prefixes, NAK before ACK, the echo, bytes that belong to nothing, the end of
// the wait; and the line that tells the outcome, untranslated and in Chinese.
#include "app/replymatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "i18n/gnugettext.h"
#include "support/codepage.h"

namespace {

// "02 41 03" -> the three bytes.
std::string X(const std::string& hex) {
  // X steps three characters at a time, two hex digits and the blank after them, so "02 41 03"
  // reads at 0, 3 and 6 and the last pair needs no trailing blank. An empty string gives no bytes,
  // which is how the cases write "nothing".
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 3) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

// The timeout is left empty and echo is passed as "1" or "0". A rule that fails to parse fails the
// test and names both patterns, but the partly filled rule is still returned.
TReplyRule Rule(const std::string& ack, const std::string& nak, bool echo = false) {
  TReplyRule rule;
  const AnsiString reason = ParseReplyRule(ack, nak, "", echo ? "1" : "0", rule);
  EXPECT_EQ(reason, "") << ack << " / " << nak;
  return rule;
}

// It has two alternatives: the single byte 6 (alternative 0), or a ten-byte frame with "?" at the
// address and the four bytes after 'S' (alternative 1).
constexpr const char* kFramedAck = "6|2,?,3,0,'S',?,?,?,?,3";
constexpr int kExpire = -1;  // DecidedAt: only the end of the wait decides

// Written holds raw bytes rather than hex, because it is what the matcher compares the first bytes
// against when echo is on. The other byte fields are hex and go through X.
struct Case {
  const char* Name;
  TReplyRule Rule;
  std::string Written;
  std::vector<std::string> Pieces;  // hex
  int DecidedAt;                    // the piece after which the outcome is final, or kExpire
  TReplyKind Kind;
  // The index of the matched alternative within the ACK or NAK list, or -1 when nothing matched.
  int Alternative;
  std::string Echo;    // hex
  std::string Answer;  // hex
  std::string Rest;    // hex
};

TEST(ReplyMatcher, JudgesPiecesAsTheyArrive) {
  const TReplyRule framed = Rule(kFramedAck, "21");
  // These ten bytes fit alternative 1 of kFramedAck: 02, any, 03, 00, 'S', four of any, then 03.
  const std::string status = "02 01 03 00 53 0f 04 aa bb 03";
  const std::vector<Case> cases = {
      {"ack", framed, "", {"06"}, 0, TReplyKind::Ack, 0, "", "06", ""},
      {"nak", framed, "", {"15"}, 0, TReplyKind::Nak, 0, "", "15", ""},
      {"status frame in pieces, any bytes taken",
       framed,
       "",
       {"02 01", "03 00 53", "0f 04 aa", "bb 03"},
       3,
       TReplyKind::Ack,
       1,
       "",
       status,
       ""},
      {"bytes after the answer belong to nothing",
       framed,
       "",
       {"06 01 02"},
       0,
       TReplyKind::Ack,
       0,
       "",
       "06",
       "01 02"},
      {"after the status frame",
       framed,
       "",
       {status + " 06"},
       0,
       TReplyKind::Ack,
       1,
       "",
       status,
       "06"},
      {"status frame with a wrong command byte",
       framed,
       "",
       {"02 01 03 00 54 0f"},
       0,
       TReplyKind::Unexpected,
       -1,
       "",
       "02 01 03 00 54 0f",
       ""},
      {"unexpected keeps every later byte",
       framed,
       "",
       {"07", "06"},
       0,
       TReplyKind::Unexpected,
       -1,
       "",
       "07 06",
       ""},
      {"begun and cut off",
       framed,
       "",
       {"02 01"},
       kExpire,
       TReplyKind::Unexpected,
       -1,
       "",
       "02 01",
       ""},
      {"nothing", framed, "", {}, kExpire, TReplyKind::NoAnswer, -1, "", "", ""},
      // A shorter alternative that is a prefix of a longer one decides first.
      {"prefix first", Rule("6|6,?", ""), "", {"06 01"}, 0, TReplyKind::Ack, 0, "", "06", "01"},
      {"prefix written second",
       Rule("6,?|6", ""),
       "",
       {"06", "01"},
       0,
       TReplyKind::Ack,
       1,
       "",
       "06",
       "01"},
      {"alternatives part late",
       Rule("1,2,3|1,2,4", ""),
       "",
       {"01 02", "04"},
       1,
       TReplyKind::Ack,
       1,
       "",
       "01 02 04",
       ""},
      // NAK before ACK when both are complete at the same byte; otherwise the first complete.
      {"nak over any byte", Rule("?", "21"), "", {"15"}, 0, TReplyKind::Nak, 0, "", "15", ""},
      {"any byte", Rule("?", "21"), "", {"06"}, 0, TReplyKind::Ack, 0, "", "06", ""},
      {"shorter nak", Rule("21,1", "21"), "", {"15", "01"}, 0, TReplyKind::Nak, 0, "", "15", "01"},
      {"shorter ack", Rule("21", "21,1"), "", {"15 01"}, 0, TReplyKind::Ack, 0, "", "15", "01"},
      {"nak only", Rule("", "21"), "", {"06"}, 0, TReplyKind::Unexpected, -1, "", "06", ""},
  };
  // Nak "21" is decimal, the byte 0x15, and the last argument turns echo on.
  const TReplyRule echo = Rule("6", "21", true);
  const std::vector<Case> echoes = {
      {"echo then ack",
       echo,
       X("02 41 03"),
       {"02 41 03 06"},
       0,
       TReplyKind::Ack,
       0,
       "02 41 03",
       "06",
       ""},
      {"echo split",
       echo,
       X("02 41 03"),
       {"02", "41", "03", "06"},
       3,
       TReplyKind::Ack,
       0,
       "02 41 03",
       "06",
       ""},
      {"no echo: the first byte differs",
       echo,
       X("02 41 03"),
       {"06"},
       0,
       TReplyKind::Ack,
       0,
       "",
       "06",
       ""},
      {"echo cut short: its bytes are the answer",
       echo,
       X("02 41 03"),
       {"02 41 15"},
       0,
       TReplyKind::Unexpected,
       -1,
       "",
       "02 41 15",
       ""},
      {"an echo's beginning that was the answer",
       echo,
       X("15 01"),
       {"15", "06"},
       1,
       TReplyKind::Nak,
       0,
       "",
       "15",
       "06"},
      {"echo that looks like a nak",
       echo,
       X("15 01"),
       {"15 01 06"},
       0,
       TReplyKind::Ack,
       0,
       "15 01",
       "06",
       ""},
      {"held bytes judged at the end of the wait",
       echo,
       X("06 41"),
       {"06"},
       kExpire,
       TReplyKind::Ack,
       0,
       "",
       "06",
       ""},
      {"partial echo, then nothing",
       echo,
       X("02 41 03"),
       {"02 41"},
       kExpire,
       TReplyKind::Unexpected,
       -1,
       "",
       "02 41",
       ""},
      {"whole echo, then nothing",
       echo,
       X("02 41 03"),
       {"02 41 03"},
       kExpire,
       TReplyKind::NoAnswer,
       -1,
       "02 41 03",
       "",
       ""},
      {"empty write: nothing to echo", echo, "", {"06"}, 0, TReplyKind::Ack, 0, "", "06", ""},
      {"echo off: written bytes are the answer",
       Rule("6", "21"),
       X("15"),
       {"15"},
       0,
       TReplyKind::Nak,
       0,
       "",
       "15",
       ""},
  };
  std::vector<Case> all = cases;
  all.insert(all.end(), echoes.begin(), echoes.end());
  for (const Case& c : all) {
    SCOPED_TRACE(c.Name);
    // A fresh matcher is built for each case, so no case sees bytes fed in an earlier one.
    TReplyMatcher matcher(c.Rule, c.Written);
    std::string fed;
    // For each piece, Final() must be false before DecidedAt and true from that piece on. In
    // "status frame in pieces", DecidedAt is 3, so pieces 0 to 2 leave it open and the last piece
    // "bb 03" closes it. With kExpire, no piece may make it final.
    for (std::size_t i = 0; i < c.Pieces.size(); ++i) {
      const std::string piece = X(c.Pieces[i]);
      fed += piece;
      const TReplyOutcome& now = matcher.Feed(piece);
      EXPECT_EQ(now.Final(), c.DecidedAt != kExpire && static_cast<int>(i) >= c.DecidedAt)
          << "after piece " << i;
    }
    // Expire runs for every case, even decided ones, so a final outcome must come through the end
    // of the wait unchanged.
    const TReplyOutcome& out = matcher.Expire();
    EXPECT_EQ(out.Kind, c.Kind);
    EXPECT_EQ(out.Alternative, c.Alternative);
    EXPECT_EQ(out.Echo, X(c.Echo));
    EXPECT_EQ(out.Answer, X(c.Answer));
    EXPECT_EQ(out.Rest, X(c.Rest));
    // Every byte fed lands in exactly one of Echo, Answer or Rest, in that order. Used() together
    // with Rest accounts for the whole count.
    EXPECT_EQ(out.Used() + out.Rest.size(), fed.size());
    EXPECT_EQ(out.Echo + out.Answer + out.Rest, fed);
    // After the wait, a late byte belongs to nothing (Unexpected keeps it with its bytes).
    matcher.Feed(X("7f"));
    EXPECT_EQ(out.Kind, c.Kind);
    if (c.Kind == TReplyKind::Unexpected) {
      EXPECT_EQ(out.Answer, X(c.Answer) + X("7f"));
    } else {
      EXPECT_EQ(out.Rest, X(c.Rest) + X("7f"));
    }
  }
}

TEST(ReplyMatcher, DescribesTheOutcome) {
  TReplyMatcher ack(Rule("6", "21"), "");
  // Before any byte is fed, the outcome reads as still waiting.
  EXPECT_EQ(DescribeReply(ack.Outcome(), 0, 500), "Waiting for the answer");
  EXPECT_EQ(DescribeReply(ack.Feed(X("06")), 12, 500), "Answer: ACK in 12 ms");
  TReplyMatcher nak(Rule("6", "21"), "");
  EXPECT_EQ(DescribeReply(nak.Feed(X("15")), 3, 500), "Answer: NAK in 3 ms");
  TReplyMatcher none(Rule("6", "21"), "");
  // The elapsed time is 501, yet the line names the 500 ms timeout rather than the time that
  // passed.
  EXPECT_EQ(DescribeReply(none.Expire(), 501, 500), "No answer in 500 ms");
  TReplyMatcher odd(Rule("6", "21"), "");
  EXPECT_EQ(DescribeReply(odd.Feed(X("02 1b ff")), 7, 500), "Unexpected answer: 02 1b ff");
  // A flood is shown by its beginning and its size, not as megabytes of text.
  TReplyMatcher flood(Rule("6", "21"), "");
  std::string first64;
  // Sixty-four copies of "78", the hex of 'x', joined by single blanks with no blank before the
  // first.
  for (int i = 0; i < 64; ++i) first64 += i == 0 ? "78" : " 78";
  EXPECT_EQ(DescribeReply(flood.Feed(std::string(4096, 'x')), 7, 500),
            "Unexpected answer: " + first64 + " ... (4096 bytes)");
  // Exactly 64 bytes is shown whole, with no "..." and no byte count.
  TReplyMatcher just64(Rule("6", "21"), "");
  EXPECT_EQ(DescribeReply(just64.Feed(std::string(64, 'x')), 7, 500),
            "Unexpected answer: " + first64);
}

// The translation layer on the catalogues built beside the programs, in Chinese. The test runs on
// one thread, so changing the environment races with nothing.
class Chinese : public ::testing::Test {
 protected:
  // LANG is saved before it is changed so TearDown can restore it. The catalogues are looked up
  // from the test build's program path.
  void SetUp() override {
    const char* old = std::getenv("LANG");  // NOLINT(concurrency-mt-unsafe)
    hadLang_ = old != nullptr;
    if (hadLang_) saved_ = old;
    setenv("LANG", "zh_CN.UTF-8", 1);  // NOLINT(concurrency-mt-unsafe)
    StartTranslation(std::string(LEDTEST_BIN_DIR) + "/ledtest");
  }
  // Translation stops before LANG is restored, the reverse of SetUp.
  void TearDown() override {
    StopTranslation();
    if (hadLang_) {
      setenv("LANG", saved_.c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
    } else {
      unsetenv("LANG");  // NOLINT(concurrency-mt-unsafe)
    }
  }
  // hadLang_ separates an unset LANG, which TearDown unsets again, from one that was set, even to
  // an empty value.
  std::string saved_;
  bool hadLang_ = false;
};

TEST_F(Chinese, DescribesTheOutcomeAndRefusesPatternsInChinese) {
  TReplyMatcher ack(Rule("6", "21"), "");
  // The expected text is converted from UTF-8 to GBK, so DescribeReply is checked as giving
  // GBK-coded text in this locale.
  EXPECT_EQ(DescribeReply(ack.Feed(X("06")), 12, 500), Utf8ToGbk("应答：ACK，用时 12 毫秒"));
  TReplyMatcher none(Rule("6", "21"), "");
  EXPECT_EQ(DescribeReply(none.Expire(), 500, 500), Utf8ToGbk("500 毫秒内没有应答"));
  TReplyMatcher odd(Rule("6", "21"), "");
  EXPECT_EQ(DescribeReply(odd.Feed(X("02")), 7, 500), Utf8ToGbk("意外的应答：02"));
  std::vector<TReplyPattern> alternatives;
  // Pattern parse errors are translated as well; the key name "Ack" is kept as written, and the
  // column is counted from 1.
  EXPECT_EQ(ParseReplyPattern("Ack", "'x", alternatives), Utf8ToGbk("Ack：第 1 列的引号没有闭合"));
}

}  // namespace
