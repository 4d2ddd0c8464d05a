// The hand-over from ledsim's receiver thread to its window: bounded, nothing lost but counted.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "tools/ledsim/signfeed.h"

using namespace ledsim;

TEST(SignFeed, AWindowThatFallsBehindGetsTheNewestLinesTheCountOfTheRestAndTheLatestSign) {
  TSignFeed feed(TSessionOptions{}, 0, 100, 16);
  std::atomic<bool> done{false};
  std::thread receiver([&] {
    TFrame frame;
    frame.Bytes = std::string(4096, 'x');  // no command: a frame line and a note each
    for (int i = 1; i <= 3000; ++i) {
      frame.Index = i;
      feed.Push(frame);
    }
    frame.Index = 3001;
    frame.Bytes = "\x1bQAend\r";
    feed.Push(frame);
    done = true;
  });
  std::size_t lines = 0;
  std::size_t dropped = 0;
  std::string last;
  TFeedBatch batch;
  for (bool finished = false; !finished;) {
    finished = done;  // one more take after the receiver's last push
    batch = feed.Take();
    EXPECT_LE(batch.Lines.size(), 100u);
    for (const std::string& line : batch.Lines) EXPECT_LT(line.size(), 200u) << line;
    lines += batch.Lines.size();
    dropped += batch.DroppedLines;
    if (!batch.Lines.empty()) last = batch.Lines.back();
  }
  receiver.join();
  EXPECT_EQ(lines + dropped, 3000u * 2 + 1);
  EXPECT_EQ(last.rfind("#3001 ", 0), 0u) << last;
  EXPECT_EQ(batch.Picture.State.Rows[0], "end");
  EXPECT_EQ(batch.Frames, 3001);
  EXPECT_EQ(batch.Bytes, 3000LL * 4096 + 7);
}
