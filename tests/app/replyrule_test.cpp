// The [Reply] section: patterns, Timeout= and Echo= read or refused with a reason that names the
// key and the place, and the section read from model files (the sample models included).
#include "app/replyrule.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "app/displaymodel.h"

namespace fs = std::filesystem;
namespace dm = displaymodel;

// Rules and patterns shown in their written form when a comparison fails.
void PrintTo(const TReplyRule& rule, std::ostream* os) {
  *os << "Ack=" << ReplyPatternText(rule.Ack) << " Nak=" << ReplyPatternText(rule.Nak)
      << " Timeout=" << rule.TimeoutMs << " Echo=" << rule.Echo;
}
void PrintTo(const TReplyByte& b, std::ostream* os) {
  *os << (b.Any ? std::string("?") : std::to_string(b.Byte));
}

namespace {

TReplyByte B(int byte) { return {false, static_cast<unsigned char>(byte)}; }
const TReplyByte kAny{true, 0};

TEST(ReplyPattern, ReadsBytesQuotedTextsAnyBytesAndAlternatives) {
  struct Case {
    std::string Text;
    std::vector<TReplyPattern> Want;
  };
  const std::vector<Case> cases = {
      {"6", {{B(6)}}},
      {"6|2,?,3,0,'S',?,?,?,?,3",
       {{B(6)}, {B(2), kAny, B(3), B(0), B('S'), kAny, kAny, kAny, kAny, B(3)}}},
      // Blanks around fields and separators, hexadecimal numbers as in command strings.
      {" 0x15 ,\t0X1b | ? ", {{B(0x15), B(0x1b)}, {kAny}}},
      // A quote holds "," and "|" and a doubled quote; an empty quoted text adds nothing.
      {"'a|b,c''d'", {{B('a'), B('|'), B('b'), B(','), B('c'), B('\''), B('d')}}},
      {"'',6", {{B(6)}}},
      {"0,255", {{B(0), B(255)}}},
      // GBK text stays bytes.
      {"'\xd6\xd0'", {{B(0xd6), B(0xd0)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    std::vector<TReplyPattern> got;
    EXPECT_EQ(ParseReplyPattern("Ack", c.Text, got), "");
    EXPECT_EQ(got, c.Want);
    // Written back and read again, a pattern gives the same alternatives.
    std::vector<TReplyPattern> again;
    EXPECT_EQ(ParseReplyPattern("Ack", ReplyPatternText(got), again), "");
    EXPECT_EQ(again, got);
  }
}

TEST(ReplyPattern, RefusesBrokenPatternsWithKeyAndPlaceAndKeepsTheOldResult) {
  struct Case {
    std::string Text;
    std::string Reason;
  };
  const std::vector<Case> cases = {
      {"", "Nak: alternative 1 is empty"},
      {"|6", "Nak: alternative 1 is empty"},
      {"6|", "Nak: alternative 2 is empty"},
      {"6| |7", "Nak: alternative 2 is empty"},
      {"''", "Nak: alternative 1 is empty"},
      {"6,,7", "Nak: the field at column 3 is empty"},
      {"6, ", "Nak: the field at column 3 is empty"},
      {"'AB", "Nak: the quote at column 1 is not closed"},
      {"6, 'A''", "Nak: the quote at column 4 is not closed"},
      {"256", "Nak: '256' at column 1 is not a byte number from 0 to 255"},
      {"0x100", "Nak: '0x100' at column 1 is not a byte number from 0 to 255"},
      {"6,-1", "Nak: '-1' at column 3 is not a byte number from 0 to 255"},
      // Only what a command string reads as a number: a digit first, no blanks inside.
      {"$15", "Nak: '$15' at column 1 is not a byte number from 0 to 255"},
      {"6 7", "Nak: '6 7' at column 1 is not a byte number from 0 to 255"},
      {"1.5", "Nak: '1.5' at column 1 is not a byte number from 0 to 255"},
      {"ACK", "Nak: 'ACK' at column 1 is not a byte number from 0 to 255"},
      // A zero byte inside a field (at its ends it is trimmed like a blank, as command strings do).
      {std::string("6\0"
                   "7",
                   3),
       "Nak: '6.7' at column 1 is not a byte number"},
      {"'A'B", "Nak: unexpected 'B' at column 4 (a \",\" or \"|\" must follow a field)"},
      {"?5", "Nak: unexpected '5' at column 2"},
      {"6,? ?", "Nak: unexpected '?' at column 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    std::vector<TReplyPattern> kept = {{B(1)}};
    const AnsiString reason = ParseReplyPattern("Nak", c.Text, kept);
    EXPECT_EQ(reason.substr(0, c.Reason.size()), c.Reason) << reason;
    EXPECT_EQ(kept, (std::vector<TReplyPattern>{{B(1)}}));
  }
  // A long field is shown cut, so the reason stays readable.
  std::vector<TReplyPattern> got;
  EXPECT_EQ(
      ParseReplyPattern("Ack", std::string(100, 'x'), got),
      "Ack: '" + std::string(40, 'x') + "...' at column 1 is not a byte number from 0 to 255");
}

TEST(ReplyPattern, TimeoutAndEchoValues) {
  struct Case {
    std::string Text;
    int Want;  // -1: refused
  };
  for (const Case& c : std::vector<Case>{{"", 500},
                                         {" 1 ", 1},
                                         {"600000", 600000},
                                         {"0x1F4", 500},
                                         {"0", -1},
                                         {"600001", -1},
                                         {"-5", -1},
                                         {"5 ms", -1},
                                         {"abc", -1},
                                         {std::string("5\0"
                                                      "0",
                                                      3),
                                          -1}}) {
    SCOPED_TRACE(c.Text);
    int ms = 77;
    const AnsiString reason = ParseReplyTimeout("Timeout", c.Text, ms);
    if (c.Want < 0) {
      EXPECT_EQ(reason.rfind("Timeout: '", 0), 0u) << reason;
      EXPECT_NE(reason.find("is not a number of milliseconds from 1 to 600000"), AnsiString::npos);
      EXPECT_EQ(ms, 77);
    } else {
      EXPECT_EQ(reason, "");
      EXPECT_EQ(ms, c.Want);
    }
  }
  for (const Case& c : std::vector<Case>{
           {"", 0}, {"0", 0}, {" 1", 1}, {"2", -1}, {"yes", -1}, {"01", -1}, {"1 0", -1}}) {
    SCOPED_TRACE(c.Text);
    bool echo = true;
    const AnsiString reason = ParseReplyEcho("Echo", c.Text, echo);
    if (c.Want < 0) {
      EXPECT_EQ(reason.rfind("Echo: '", 0), 0u) << reason;
      EXPECT_TRUE(echo);
    } else {
      EXPECT_EQ(reason, "");
      EXPECT_EQ(echo, c.Want == 1);
    }
  }
}

TEST(ReplyPattern, WholeSectionNeedsAckOrNakAndReportsTheFirstFault) {
  TReplyRule rule;
  EXPECT_EQ(ParseReplyRule("6", "", "", "", rule), "");
  EXPECT_EQ(rule, (TReplyRule{{{B(6)}}, {}, 500, false}));
  EXPECT_EQ(ParseReplyRule("", " 21 ", "20", "1", rule), "");
  EXPECT_EQ(rule, (TReplyRule{{}, {{B(21)}}, 20, true}));

  const TReplyRule before = rule;
  EXPECT_EQ(ParseReplyRule("", " ", "", "", rule),
            "neither Ack= nor Nak= gives the answer to wait for");
  EXPECT_EQ(ParseReplyRule("'x", "", "", "", rule), "Ack: the quote at column 1 is not closed");
  EXPECT_EQ(ParseReplyRule("6", "x", "0", "2", rule).substr(0, 5), "Nak: ");
  EXPECT_EQ(ParseReplyRule("6", "21", "0", "2", rule).substr(0, 9), "Timeout: ");
  EXPECT_EQ(ParseReplyRule("6", "21", "9", "2", rule).substr(0, 6), "Echo: ");
  EXPECT_EQ(rule, before);
}

class ReplyModel : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("appcore-reply-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Write(const std::string& content) {
    std::string path = (dir_ / "m.ini").string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  fs::path dir_;
};

TEST_F(ReplyModel, SectionAbsentEmptyReadOrRefused) {
  const std::string base = "[BasicParameters]\nName=M\n";
  // No section, a section without keys, and a missing file: no rule, as before.
  for (const std::string& content : {base, base + "[Reply]\n; Ack=6\n"}) {
    const dm::TReplyRuleRead read = dm::ReadReplyRule(Write(content));
    EXPECT_FALSE(read.Present);
    EXPECT_EQ(read.Error, "");
  }
  EXPECT_FALSE(dm::ReadReplyRule((dir_ / "none.ini").string()).Present);

  // Section and key names in any letter case.
  dm::TReplyRuleRead read =
      dm::ReadReplyRule(Write(base + "[reply]\nACK = 6|'OK'\nnak=21\ntimeout=250\necho=1\n"));
  EXPECT_TRUE(read.Present);
  EXPECT_EQ(read.Error, "");
  EXPECT_EQ(read.Rule, (TReplyRule{{{B(6)}, {B('O'), B('K')}}, {{B(21)}}, 250, true}));

  std::string path = Write(base + "[Reply]\nAck=6\nNak=21,'x\n");
  read = dm::ReadReplyRule(path);
  EXPECT_TRUE(read.Present);
  EXPECT_EQ(read.Error,
            "The section [Reply] of " + path + ": Nak: the quote at column 4 is not closed");
  EXPECT_EQ(read.Rule, TReplyRule{});

  // Only Timeout: nothing to wait for.
  path = Write(base + "[Reply]\nTimeout=100\n");
  EXPECT_EQ(dm::ReadReplyRule(path).Error, "The section [Reply] of " + path +
                                               ": neither Ack= nor Nak= gives the answer to wait "
                                               "for");

  // A pattern that fills the reader's value may have been cut: refused, not shortened.
  std::string longAck;
  while (longAck.size() < dm::kValueReadLimit) longAck += "6,";
  path = Write(base + "[Reply]\nAck=" + longAck + "6\n");
  EXPECT_EQ(dm::ReadReplyRule(path).Error,
            "The section [Reply] of " + path +
                ": Ack fills the 2047 bytes a model value can hold, so it may be cut short. Keep "
                "it under 2047 bytes.");
}

TEST(ReplySampleModels, Framed4WaitsForAckOrStatusAndOthersHaveNoRule) {
  const std::string folder = std::string(LEDTEST_SOURCE_DIR) + "/models";
  int models = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".ini") continue;
    ++models;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const dm::TReplyRuleRead read = dm::ReadReplyRule(entry.path().string());
    EXPECT_EQ(read.Error, "");
    if (name != "framed4.ini") {
      EXPECT_FALSE(read.Present);
      continue;
    }
    EXPECT_TRUE(read.Present);
    // ACK, or the status frame: 02, the address, length 03 00, 'S', brightness, rows, CRC, 03.
    EXPECT_EQ(read.Rule,
              (TReplyRule{{{B(6)}, {B(2), kAny, B(3), B(0), B('S'), kAny, kAny, kAny, kAny, B(3)}},
                          {{B(0x15)}},
                          500,
                          false}));
  }
  EXPECT_GT(models, 1);
}

}  // namespace
