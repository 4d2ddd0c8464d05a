// The lines of the send record (ledsend --verbose and the window's monitor) and the recorder that
// carries them between threads.
#include "app/sendrecord.h"

#include <gtest/gtest.h>

namespace {

TEST(SendRecord, MonitorLines) {
  constexpr std::int64_t kDay = 24 * 60 * 60 * 1000;
  const struct {
    TSendRecord Record;
    std::int64_t TimeOfDay;
    AnsiString Line;
  } cases[] = {
      // A sign frame: control bytes as dots, GBK characters (欢迎) whole, blanks kept.
      {{0, false, "\x1bQA\xBB\xB6\xD3\xAD  \r", 0},
       ((13 * 60 + 5) * 60 + 9) * 1000 + 7,
       "13:05:09.007 write: 1b 51 41 bb b6 d3 ad 20 20 0d  \".QA\xBB\xB6\xD3\xAD  .\""},
      // An empty write is a bare "write:", as ledsend prints it.
      {{0, false, "", 0}, 0, "00:00:00.000 write:"},
      {{0, false, std::string("\x00\x7f\xff", 3), 0},
       kDay - 1,
       "23:59:59.999 write: 00 7f ff  \"..\xff\""},
      // Pauses; the clock wraps at midnight either way.
      {{0, true, "", 30}, kDay + 1500, "00:00:01.500 sleep: 30"},
      {{0, true, "", 0}, -1, "23:59:59.999 sleep: 0"},
      // Why a command was refused.
      {{0, false, "", 0, "{FOO} at column 1: there is no field named FOO"},
       1000,
       "00:00:01.000 error: {FOO} at column 1: there is no field named FOO"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MonitorLine(c.Record, c.TimeOfDay), c.Line);
  }
  // What the device sent: a burst, an echo, answers (a refusal marked).
  const auto device = [](TRecordKind kind, const AnsiString& bytes, const AnsiString& text = "",
                         bool refused = false) {
    TSendRecord record;
    record.Kind = kind;
    record.Bytes = bytes;
    record.Text = text;
    record.Refused = refused;
    return record;
  };
  const struct {
    TSendRecord Record;
    AnsiString Line;
  } deviceCases[] = {
      {device(TRecordKind::Read, "\x06"), "00:00:01.000 << read: 06  \".\""},
      {device(TRecordKind::Echo,
              "\x02"
              "A\x03"),
       "00:00:01.000 << echo: 02 41 03  \".A.\""},
      {device(TRecordKind::Answer, "\x06", "Answer: ACK in 12 ms"),
       "00:00:01.000 << answer: Answer: ACK in 12 ms  [06]"},
      {device(TRecordKind::Answer, "\x15", "Answer: NAK in 3 ms", true),
       "00:00:01.000 << answer: !! Answer: NAK in 3 ms  [15]"},
      {device(TRecordKind::Answer, "", "No answer in 500 ms", true),
       "00:00:01.000 << answer: !! No answer in 500 ms"},
  };
  for (const auto& c : deviceCases) EXPECT_EQ(MonitorLine(c.Record, 1000), c.Line);
  EXPECT_EQ(WriteLine("\x1b\x43"), "write: 1b 43");
  EXPECT_EQ(SleepLine(500), "sleep: 500");
}

// A large write or read keeps only what its line shows: the first kShownLineBytes and the size.
TEST(SendRecord, LargeBytesAreCutToTheShownPartAndTheirSize) {
  TSendRecord write{0, false, AnsiString(200 * 1024, 'x'), 0};
  CutRecordBytes(write);
  EXPECT_EQ(write.Bytes.size(), kShownLineBytes);
  EXPECT_EQ(write.FullSize, 200u * 1024);
  const AnsiString line = MonitorLine(write, 0);
  EXPECT_EQ(line.rfind("00:00:00.000 write: 78 78 ", 0), 0u) << line;
  EXPECT_NE(line.find(" 78 ... (204800 bytes)  \"xxx"), AnsiString::npos) << line;
  EXPECT_LT(line.size(), kShownLineBytes * 5);
  // At the limit nothing is cut, and the line is as before.
  TSendRecord whole{0, false, AnsiString(kShownLineBytes, 'y'), 0};
  CutRecordBytes(whole);
  EXPECT_EQ(whole.FullSize, 0u);
  EXPECT_EQ(MonitorLine(whole, 0).find("bytes)"), AnsiString::npos);
}

TEST(SendRecord, RecorderHandsOverBatchesAndDropsTheOldestBeyondItsBound) {
  TSendRecorder recorder(3);
  // Only the first record of a batch asks for a notice.
  EXPECT_TRUE(recorder.Add({1, false, "a", 0}));
  EXPECT_FALSE(recorder.Add({2, true, "", 30}));
  std::size_t dropped = 99;
  std::vector<TSendRecord> batch = recorder.Take(&dropped);
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0].Bytes, "a");
  EXPECT_EQ(batch[1].PauseMs, 30);
  EXPECT_EQ(dropped, 0u);
  EXPECT_TRUE(recorder.Take().empty());

  EXPECT_TRUE(recorder.Add({3, false, "b", 0}));
  for (const char* bytes : {"c", "d", "e", "f"}) EXPECT_FALSE(recorder.Add({4, false, bytes, 0}));
  batch = recorder.Take(&dropped);
  ASSERT_EQ(batch.size(), 3u);
  EXPECT_EQ(batch.front().Bytes, "d");
  EXPECT_EQ(batch.back().Bytes, "f");
  EXPECT_EQ(dropped, 2u);
  recorder.Take(&dropped);
  EXPECT_EQ(dropped, 0u);  // counted once
}

}  // namespace
