// ledsim's window offscreen: the sign it draws, and its frame log (bounded, following the newest
// frame unless scrolled up, saved as text).
#include <QScrollBar>

#include "tools/ledsim/simwindow.h"
#include "window_fixture.h"

using namespace ledsim;
using namespace windowtest;

namespace {

const std::string kWelcome = "\xBB\xB6\xD3\xAD\xB9\xE2\xC1\xD9";  // "欢迎光临" in GBK

TFrame Frame(int index, const std::string& bytes) {
  TFrame frame;
  frame.Index = index;
  frame.StartNs = frame.EndNs = index * 1000000LL;
  frame.Bytes = bytes;
  return frame;
}

int LitDots(const QImage& dots, const QRect& area) {
  int lit = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) lit += qGray(dots.pixel(x, y)) > 0 ? 1 : 0;
  }
  return lit;
}

class LedsimWindow : public ::testing::Test {
 protected:
  std::unique_ptr<TSimWindow> Open(const TSignLook& look) {
    TSessionOptions options;
    options.Look = look;
    auto window = std::make_unique<TSimWindow>("/run/ports/ledsim", "/dev/pts/9", 0, options);
    window->show();
    QCoreApplication::processEvents();
    return window;
  }
};

TEST_F(LedsimWindow, DrawsGbkTextAsLitDotsInItsRowAndSegmentsForATube) {
  TSignLook sign4;
  sign4.Rows = 4;
  sign4.Width = 16;
  auto window = Open(sign4);
  window->Post(Frame(1, "\x1bQA" + kWelcome + "\r\x1bQCAB\r"));
  window->TakeQueued();
  const QImage& dots = window->Sign()->Dots();
  ASSERT_EQ(dots.size(), QSize(16 * 8, 4 * 16));
  // Four Chinese characters light many dots in the first 64 columns of row A, none beyond.
  for (int c = 0; c < 4; ++c) EXPECT_GT(LitDots(dots, QRect(c * 16, 0, 16, 16)), 20) << c;
  EXPECT_EQ(LitDots(dots, QRect(64, 0, 64, 16)), 0);
  EXPECT_EQ(LitDots(dots, QRect(0, 16, 128, 16)), 0);  // row B is dark
  EXPECT_GT(LitDots(dots, QRect(0, 32, 8, 16)), 5);    // "A" in row C
  EXPECT_GT(LitDots(dots, QRect(8, 32, 8, 16)), 5);    // "B"
  // Brightness and the ignored bytes change no dot.
  const QImage before = dots.copy();
  window->Post(Frame(2,
                     "\x1b"
                     "B\xff"
                     "junk"));
  window->TakeQueued();
  EXPECT_EQ(window->Sign()->Dots(), before);
  EXPECT_NE(window->Log()->toPlainText().indexOf("brightness 255: levels are 0-15"), -1);

  TSignLook tube;
  tube.Face = TFace::SevenSegment;
  tube.Rows = 1;
  tube.Width = 8;
  auto seg = Open(tube);
  seg->Post(Frame(1, "\x1bQA1234\r"));
  seg->TakeQueued();
  EXPECT_TRUE(seg->Sign()->Dots().isNull());
  EXPECT_EQ(seg->Sign()->Picture().State.Rows[0], "1234");
  // The tube is painted: lit red in the left half (the digits), none where blanks are.
  const QImage shot = seg->Sign()->grab().toImage();
  int redLeft = 0, redRight = 0;
  for (int y = 0; y < shot.height(); y += 2) {
    for (int x = 0; x < shot.width(); x += 2) {
      const QColor c = shot.pixelColor(x, y);
      if (c.red() > 150 && c.green() < 80) ++(x < shot.width() / 2 ? redLeft : redRight);
    }
  }
  EXPECT_GT(redLeft, 50);
  EXPECT_EQ(redRight, 0);
}

TEST_F(LedsimWindow, AFloodOfLongFramesKeepsTheLogBounded) {
  auto window = Open(TSignLook{});
  const std::string noise(4096, 'x');
  for (int i = 1; i <= 12000; ++i) {
    window->Post(Frame(i, noise));
    if (i % 500 == 0) window->TakeQueued();
  }
  window->TakeQueued();
  QPlainTextEdit* log = window->Log();
  EXPECT_LE(log->blockCount(), TSimWindow::kLogLines);
  // Each line shows at most kLogBytesPerFrame bytes: hex, text and the note stay short.
  EXPECT_LE(log->document()->characterCount(), TSimWindow::kLogLines * 1200);
  EXPECT_TRUE(log->toPlainText().endsWith("not a command"));
  EXPECT_NE(log->toPlainText().indexOf("#12000 "), -1);
}

TEST_F(LedsimWindow, TheLogFollowsTheNewestFrameUnlessScrolledUpAndSavesAsText) {
  auto window = Open(TSignLook{});
  QScrollBar* bar = window->Log()->verticalScrollBar();
  int index = 0;
  auto post = [&](int frames) {
    for (int i = 0; i < frames; ++i) {
      ++index;
      window->Post(Frame(index, "\x1bQA" + std::to_string(index) + "\r"));
    }
    window->TakeQueued();
    QCoreApplication::processEvents();
  };
  post(200);
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  bar->setValue(10);  // the user scrolls up to read
  post(50);
  EXPECT_EQ(bar->value(), 10);
  bar->setValue(bar->maximum());  // and back to the end: following again
  post(50);
  EXPECT_EQ(bar->value(), bar->maximum());

  TempFolder folder;
  const std::string path = folder.Sub("saved") + "/log.txt";
  QString error;
  ASSERT_TRUE(window->SaveLog(QString::fromStdString(path), error)) << error.toStdString();
  std::ifstream in(path, std::ios::binary);
  const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(saved, window->Log()->toPlainText().toStdString() + "\n");
  EXPECT_NE(saved.find("#300 t="), std::string::npos);
  EXPECT_FALSE(
      window->SaveLog(QString::fromStdString(folder.Sub("saved") + "/no/such/log.txt"), error));
  EXPECT_FALSE(error.isEmpty());
}

}  // namespace
