#include "tools/ledsim/framesplitter.h"

#include <gtest/gtest.h>

using ledsim::TFrame;
using ledsim::TFrameSplitter;

namespace {
constexpr std::int64_t kMs = 1000000;
}

TEST(FrameSplitter, BytesWithinTheGapJoinOneFrameClosedWhenIdle) {
  TFrameSplitter splitter(10 * kMs);
  EXPECT_TRUE(splitter.Add(100 * kMs, "\x1bQ").empty());
  EXPECT_TRUE(splitter.Add(105 * kMs, "A1").empty());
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
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].Bytes, "a");
  const auto second = splitter.Flush();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->Index, 2);
  EXPECT_EQ(second->GapNs, 31 * kMs);
  EXPECT_FALSE(splitter.Flush().has_value());
  EXPECT_TRUE(splitter.Add(40 * kMs, "").empty());
  EXPECT_EQ(splitter.DeadlineNs(), -1);  // empty bytes open nothing
}

TEST(FrameSplitter, ASenderThatNeverPausesGetsFramesOfExactlyTheBoundAndNoneIsLost) {
  // Reads of any size: 4096 bytes a millisecond, and reads that end past the bound.
  for (const std::size_t chunkSize : {std::size_t{4096}, std::size_t{5000}, std::size_t{200000}}) {
    TFrameSplitter splitter(10 * kMs);
    ledsim::TLineSettings sender;
    sender.Baud = 9600;
    splitter.SetSender(sender);  // read before the first byte
    std::string sent;
    std::string received;
    int frames = 0;
    for (int i = 0; sent.size() < 400000; ++i) {
      std::string chunk(chunkSize, ' ');
      for (std::size_t k = 0; k < chunk.size(); ++k)
        chunk[k] = static_cast<char>('a' + (sent.size() + k) % 26);
      sent += chunk;
      for (const TFrame& frame : splitter.Add(i * kMs, chunk)) {
        EXPECT_EQ(frame.Bytes.size(), TFrameSplitter::kMaxFrameBytes) << chunkSize;
        EXPECT_EQ(frame.Index, ++frames);
        EXPECT_EQ(frame.Sender.Baud, 9600) << "part " << frame.Index << " lost its sender";
        received += frame.Bytes;
      }
    }
    const auto last = splitter.Flush();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->Index, frames + 1);
    EXPECT_EQ(last->Sender.Baud, 9600);
    received += last->Bytes;
    EXPECT_EQ(received, sent) << chunkSize;
  }
}

// The sender's settings read before a frame's first byte are that frame's, after a pause too;
// settings carried over a cut at the bound are dropped once the line pauses.
TEST(FrameSplitter, SettingsReadAheadBelongToTheNextFrame) {
  TFrameSplitter splitter(10 * kMs);
  ledsim::TLineSettings fast;
  fast.Baud = 19200;
  ledsim::TLineSettings slow;
  slow.Baud = 9600;
  splitter.SetSender(slow);
  EXPECT_TRUE(splitter.Add(0, "a").empty());
  ASSERT_TRUE(splitter.Poll(20 * kMs).has_value());
  splitter.SetSender(fast);
  EXPECT_TRUE(splitter.Add(100 * kMs, "b").empty());
  auto frame = splitter.Flush();
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->Sender.Baud, 19200);

  splitter.SetSender(slow);
  ASSERT_EQ(splitter.Add(200 * kMs, std::string(TFrameSplitter::kMaxFrameBytes, 'x')).size(), 1u);
  EXPECT_FALSE(splitter.Poll(300 * kMs).has_value());
  EXPECT_TRUE(splitter.Add(300 * kMs, "c").empty());
  frame = splitter.Flush();
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->Sender.Baud, 0) << "settings of before the pause";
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
