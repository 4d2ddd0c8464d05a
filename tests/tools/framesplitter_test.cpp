#include "tools/ledsim/framesplitter.h"

#include <gtest/gtest.h>

using ledsim::TFrame;
using ledsim::TFrameSplitter;

namespace {
constexpr std::int64_t kMs = 1000000;
}

TEST(FrameSplitter, BytesWithinTheGapJoinOneFrameClosedWhenIdle) {
  TFrameSplitter splitter(10 * kMs);
  EXPECT_FALSE(splitter.Add(100 * kMs, "\x1bQ").has_value());
  EXPECT_FALSE(splitter.Add(105 * kMs, "A1").has_value());
  EXPECT_EQ(splitter.DeadlineNs(), 115 * kMs);
  EXPECT_FALSE(splitter.Poll(114 * kMs).has_value());
  const auto frame = splitter.Poll(115 * kMs);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->Index, 1);
  EXPECT_EQ(frame->Bytes, "\x1bQA1");
  EXPECT_EQ(frame->StartNs, 100 * kMs);
  EXPECT_EQ(frame->EndNs, 105 * kMs);
  EXPECT_EQ(frame->GapNs, -1);
  EXPECT_EQ(splitter.DeadlineNs(), -1);
  EXPECT_FALSE(splitter.Poll(500 * kMs).has_value());
}

TEST(FrameSplitter, LateBytesCloseTheOpenFrameAndGapIsStartToStart) {
  TFrameSplitter splitter(10 * kMs);
  splitter.Add(0, "a");
  const auto first = splitter.Add(31 * kMs, "b");  // nobody polled in between
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->Bytes, "a");
  const auto second = splitter.Flush();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->Index, 2);
  EXPECT_EQ(second->GapNs, 31 * kMs);
  EXPECT_FALSE(splitter.Flush().has_value());
  EXPECT_FALSE(splitter.Add(40 * kMs, "").has_value());
  EXPECT_EQ(splitter.DeadlineNs(), -1);  // empty bytes open nothing
}

TEST(FrameSplitter, ASenderThatNeverPausesGetsFramesOfBoundedSize) {
  TFrameSplitter splitter(10 * kMs);
  const std::string chunk(4096, 'x');
  std::size_t total = 0;
  int frames = 0;
  for (int i = 0; i < 100; ++i) {  // 400 KiB, a chunk every millisecond
    if (auto frame = splitter.Add(i * kMs, chunk)) {
      EXPECT_EQ(frame->Bytes.size(), TFrameSplitter::kMaxFrameBytes);
      total += frame->Bytes.size();
      ++frames;
    }
  }
  const auto last = splitter.Flush();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(total + last->Bytes.size(), 100u * 4096);
  EXPECT_EQ(frames, 6);
  EXPECT_EQ(last->Index, 7);
}

TEST(FrameFormat, HexAndGbkTextWithControlBytesShownAsDots) {
  EXPECT_EQ(ledsim::HexBytes(""), "");
  EXPECT_EQ(ledsim::HexBytes(std::string("\x00\x1b\xff", 3)), "00 1b ff");
  // 0x1B, "Q", the GBK bytes of the two characters "中文", CR.
  EXPECT_EQ(ledsim::PrintableText("\x1bQ\xd6\xd0\xce\xc4\r"), ".Q\xe4\xb8\xad\xe6\x96\x87.");
  TFrame frame;
  frame.Index = 3;
  frame.StartNs = 2 * 1000000000LL + 345678 * 1000;
  frame.GapNs = 530 * kMs + 125 * 1000;
  frame.Bytes = "\x1bQA";
  EXPECT_EQ(ledsim::FormatFrameLine(frame, 1000000000LL),
            "#3 t=1.345678 gap=530.125 len=3 hex=1b 51 41 text=.QA");
  frame.GapNs = -1;
  EXPECT_EQ(ledsim::FormatFrameLine(frame, 1000000000LL),
            "#3 t=1.345678 gap=- len=3 hex=1b 51 41 text=.QA");
  // A long frame shows its first bytes; a double-byte character at the cut is left out whole.
  frame.Bytes =
      "ab\xd6\xd0"
      "cd";
  EXPECT_EQ(ledsim::FormatFrameLine(frame, 1000000000LL, 3),
            "#3 t=1.345678 gap=- len=6 hex=61 62 d6 ... text=ab ...");
}
