// ledsim's window offscreen: the sign it draws, and its frame log (bounded, following the newest
// frame unless scrolled up, saved as text).
#include <QLabel>
#include <QScrollBar>

#include "tools/ledsim/bitmapfont.h"
#include "tools/ledsim/framedprotocol.h"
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
  // Before the first frame the sign already has the model's rows and width, all dark.
  ASSERT_EQ(window->Sign()->Dots().size(), QSize(16 * 8, 4 * 16));
  EXPECT_EQ(LitDots(window->Sign()->Dots(), QRect(0, 0, 128, 64)), 0);
  EXPECT_TRUE(
      window->findChild<QLabel*>("status")->text().startsWith("Sign: 4 x 16 bytes, dot matrix"))
      << window->findChild<QLabel*>("status")->text().toStdString();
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

// The dots of a 16 x 16 area of the sign, one string per dot row ("#" lit).
std::vector<std::string> DotRows(const QImage& dots, int left, int top, int width) {
  std::vector<std::string> rows;
  for (int y = top; y < top + 16; ++y) {
    std::string row;
    for (int x = left; x < left + width; ++x) row += qGray(dots.pixel(x, y)) > 0 ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// The sign draws from the 16-pixel bitmap font: every dot of a character is the font's own.
TEST_F(LedsimWindow, TextIsDrawnInTheBitmapFontsOwnDots) {
  TSignLook look;
  look.Rows = 1;
  look.Width = 4;
  auto window = Open(look);
  ASSERT_TRUE(window->Sign()->Font().FromBitmapFont())
      << window->Sign()->Font().Source().toStdString() << " (install xfonts-wqy)";
  window->Post(Frame(1, "\x1bQA\xd6\xd0l1\r"));  // "中", "l" and "1"
  window->TakeQueued();
  const std::vector<std::string> zhong = {
      ".......#........", ".......#........", ".......#........", ".......#........",
      "..###########...", "..#....#....#...", "..#....#....#...", "..#....#....#...",
      "..#....#....#...", "..#....#....#...", "..###########...", "..#....#....#...",
      ".......#........", ".......#........", ".......#........", ".......#........"};
  EXPECT_EQ(DotRows(window->Sign()->Dots(), 0, 0, 16), zhong);
  // A narrow letter stands in the middle of its eight dots, on the Latin baseline (row 13).
  const std::vector<std::string> el = DotRows(window->Sign()->Dots(), 16, 0, 8);
  for (int y = 0; y < 16; ++y) {
    EXPECT_EQ(el[static_cast<std::size_t>(y)], y >= 2 && y <= 12 ? "...#...." : "........") << y;
  }
}

TEST(SignFont, GlyphsArePlacedInTheirCellWholeDotsSqueezedWhenTooWide) {
  TGlyph wide;  // a 10-dot bar, 2 rows high, 1 dot from the pen, 3 dots above the baseline
  wide.Width = 10;
  wide.Height = 2;
  wide.Left = 1;
  wide.Top = 3;
  wide.Dots.assign(20, 1);
  wide.Dots[0] = 0;  // the bar's first dot of its first row is dark
  auto rows = [](const std::vector<std::uint8_t>& cell, int width) {
    std::vector<std::string> text;
    for (std::size_t at = 0; at < cell.size(); at += static_cast<std::size_t>(width)) {
      std::string row;
      for (int x = 0; x < width; ++x) row += cell[at + static_cast<std::size_t>(x)] ? '#' : '.';
      text.push_back(row);
    }
    return text;
  };
  // Squeezed into 8 columns: the first column still has its second dot (columns joined).
  EXPECT_EQ(rows(PlaceInCell(wide, 8, 4, 3, false), 8),
            (std::vector<std::string>{"########", "########", "........", "........"}));
  TGlyph narrow = wide;
  narrow.Top = 2;
  narrow.Width = 3;
  narrow.Dots.assign(6, 1);
  EXPECT_EQ(rows(PlaceInCell(narrow, 8, 4, 3, false), 8),  // at its bearing
            (std::vector<std::string>{"........", ".###....", ".###....", "........"}));
  EXPECT_EQ(rows(PlaceInCell(narrow, 8, 4, 3, true), 8),  // centred
            (std::vector<std::string>{"........", "..###...", "..###...", "........"}));
  narrow.Top = 0;  // reaching below the cell: moved up
  EXPECT_EQ(rows(PlaceInCell(narrow, 8, 4, 3, true), 8),
            (std::vector<std::string>{"........", "........", "..###...", "..###..."}));
  narrow.Height = 6;  // taller than the cell: cut at the top row's place
  narrow.Dots.assign(18, 1);
  EXPECT_EQ(rows(PlaceInCell(narrow, 8, 4, 3, true), 8), (std::vector<std::string>(4, "..###...")));
  EXPECT_EQ(PlaceInCell(TGlyph{}, 8, 4, 3, true), std::vector<std::uint8_t>(32, 0));

  TBitmapFont font;
  std::string error;
  EXPECT_FALSE(font.Open("/no/such/font.pcf", 16, error));
  EXPECT_NE(error.find("/no/such/font.pcf"), std::string::npos) << error;
  const std::string file = FindSignFontFile();
  ASSERT_FALSE(file.empty()) << "install xfonts-wqy";
  EXPECT_FALSE(font.Open(file, 13, error));  // the file holds the 16-pixel size only
  EXPECT_NE(error.find("no bitmap of 13 pixels"), std::string::npos) << error;
  ASSERT_TRUE(font.Open(file, 16, error)) << error;
  TGlyph glyph;
  EXPECT_TRUE(font.Glyph(U'W', glyph));
  EXPECT_GT(glyph.Width, 8);                       // squeezed when drawn
  EXPECT_FALSE(font.Glyph(U'\U0001F600', glyph));  // no such character in the font
}

// The clock a framed command set shows in the status line.
TEST_F(LedsimWindow, TheStatusLineShowsTheAddressAndTheClockItWasGiven) {
  TSignLook look;
  look.Protocol = TProtocol::Framed;
  look.Address = 3;
  auto window = Open(look);
  auto* status = window->findChild<QLabel*>(QStringLiteral("status"));
  ASSERT_NE(status, nullptr);
  EXPECT_NE(status->text().indexOf(QStringLiteral("framed, address 3")), -1)
      << status->text().toStdString();
  EXPECT_NE(status->text().indexOf(QStringLiteral("clock not set")), -1);
  std::string inner("\x03\x08\x00T", 4);  // address 3, length 8, the clock command
  inner += std::string("\x26\x12\x13\x08\x30\x00\x00", 7);
  const std::uint16_t crc = Crc16Modbus(inner);
  window->Post(Frame(
      1, "\x02" + inner + static_cast<char>(crc & 0xFF) + static_cast<char>(crc >> 8) + "\x03"));
  window->TakeQueued();
  EXPECT_NE(status->text().indexOf(QStringLiteral("clock 2026-12-13 08:30:00 Sun")), -1)
      << status->text().toStdString();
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
