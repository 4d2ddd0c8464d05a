// Any bytes as frames for the sign: its look from the first two bytes, then frames of a length
// byte and that many bytes, each read with the sender's speed from a third byte. Checks what must
// hold whatever arrives: a row only ever holds bytes of the frame that set it (in their order), a
// row never grows past the look's width or kMaxRowBytes, rows beyond the look never change, the
// brightness stays a level, and the garbling of a misread line stays within its bits (with equal
// settings it is the bytes themselves). ASan watches that no piece reads outside its input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/ledsim/framesplitter.h"
#include "tools/ledsim/lineformat.h"
#include "tools/ledsim/segments.h"
#include "tools/ledsim/signsession.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// True when every byte of part occurs in whole, in the same order.
bool InOrderWithin(std::string_view part, std::string_view whole) {
  std::size_t at = 0;
  for (const char c : part) {
    at = whole.find(c, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  ledsim::TSessionOptions options;
  options.Look.Rows = data[0] % 5;
  options.Look.Face =
      (data[0] & 0x80) != 0 ? ledsim::TFace::SevenSegment : ledsim::TFace::DotMatrix;
  options.Look.Width = data[1] % 40;
  options.Line.Baud = (data[1] & 0x80) != 0 ? 9600 : 0;
  const int speeds[] = {0, 2400, 4800, 9600, 19200, 115200, 9600, 9600};
  const std::string_view input(reinterpret_cast<const char*>(data) + 3, size - 3);
  ledsim::TSignSession sign(options);
  const std::size_t widthLimit = options.Look.Width > 0
                                     ? static_cast<std::size_t>(options.Look.Width)
                                     : static_cast<std::size_t>(ledsim::kMaxRowBytes);
  std::size_t at = 0;
  int index = 0;
  while (at < input.size()) {
    const std::size_t length = static_cast<unsigned char>(input[at]);
    ledsim::TFrame frame;
    frame.Index = ++index;
    frame.Bytes = std::string(input.substr(at + 1, length));
    at += 1 + length;
    frame.Sender.Baud = speeds[(data[2] + index) % 8];
    const ledsim::TSignState before = sign.State();
    const bool misread =
        options.Line.Baud > 0 && frame.Sender.Baud > 0 && frame.Sender.Baud != options.Line.Baud;
    const std::vector<std::string> notes = sign.Take(frame);
    Check(notes.size() <= ledsim::TSignSession::kMaxNotes + 1);
    const ledsim::TSignState& after = sign.State();
    Check(after.Brightness >= 0 && after.Brightness <= ledsim::kMaxBrightness);
    const std::string received =
        misread ? ledsim::ReceiveAtOtherSettings(frame.Bytes, frame.Sender, options.Line)
                : frame.Bytes;
    for (int row = 0; row < ledsim::kMaxRows; ++row) {
      const std::string& text = after.Rows[static_cast<std::size_t>(row)];
      Check(text.size() <= widthLimit);
      if (text == before.Rows[static_cast<std::size_t>(row)]) continue;
      Check(options.Look.Rows == 0 || row < sign.ShownRows());
      Check(InOrderWithin(text, received));
    }
    Check(sign.RowLines().size() == static_cast<std::size_t>(sign.ShownRows()));
    const std::string line = ledsim::FormatFrameLine(frame, 0, 16);
    Check(line.size() < 200);
    Check(ledsim::SevenSegmentDigits(frame.Bytes, options.Look.Width).size() ==
          static_cast<std::size_t>(options.Look.Width));
  }
  // The line model: equal settings give the bytes back; other speeds at most one character per
  // falling edge.
  ledsim::TLineSettings line;
  line.Baud = 9600;
  Check(ledsim::ReceiveAtOtherSettings(input, line, line) == input);
  ledsim::TLineSettings other = line;
  other.Baud = speeds[data[2] % 8] > 0 ? speeds[data[2] % 8] : 300;
  Check(ledsim::ReceiveAtOtherSettings(input, other, line).size() <= input.size() * 5 + 1);
  return 0;
}
