// Any bytes as frames for the sign: its look and protocol from the first two bytes, then frames of
// a length byte and that many bytes, each read with the sender's speed from a third byte. Checks
// what must hold whatever arrives: a row only ever holds bytes of the frame that set it (in their
// order), a row never grows past the look's width or kMaxRowBytes, rows beyond the look never
// change, the brightness stays a level, the clock stays a date and time, and the garbling of a
// misread line stays within its bits (with equal settings it is the bytes themselves). The third
// byte can also wrap each piece into a framed-protocol frame (STX, address, length, CRC, ETX) with
// its first byte as the address, and change one of its address, command, data or CRC bytes: a
// frame to another sign's address, or with a changed byte, must change nothing. ASan watches that
// no piece reads outside its input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/ledsim/framedprotocol.h"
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

// STX, address, length, body, CRC-16/MODBUS, ETX.
std::string Wrap(int address, std::string_view body) {
  std::string inner;
  inner += static_cast<char>(address);
  inner += static_cast<char>(body.size() & 0xFF);
  inner += static_cast<char>(body.size() >> 8);
  inner += body;
  const std::uint16_t crc = ledsim::Crc16Modbus(inner);
  return std::string(1, ledsim::kStx) + inner + static_cast<char>(crc & 0xFF) +
         static_cast<char>(crc >> 8) + ledsim::kEtx;
}

bool ClockIsADateAndTime(const ledsim::TSignClock& clock) {
  if (!clock.Set) return true;
  return clock.Year >= 2000 && clock.Year <= 2099 && clock.Month >= 1 && clock.Month <= 12 &&
         clock.Day >= 1 && clock.Day <= 31 && clock.Hour <= 23 && clock.Minute <= 59 &&
         clock.Second <= 59 && clock.Weekday >= 0 && clock.Weekday <= 6;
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
  const ledsim::TProtocol protocols[] = {ledsim::TProtocol::Auto, ledsim::TProtocol::Esc,
                                         ledsim::TProtocol::Framed, ledsim::TProtocol::Auto};
  options.Look.Protocol = protocols[(data[0] >> 5) & 3];
  const int wrap = data[2] >> 6;  // 1: wrap each piece into a frame; 2: and change one byte
  const bool framedReads = options.Look.Protocol != ledsim::TProtocol::Esc;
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
    bool mustNotChange = false;
    if ((wrap == 1 || wrap == 2) && !frame.Bytes.empty()) {
      const auto address = static_cast<unsigned char>(frame.Bytes[0]) % 4;
      std::string wrapped = Wrap(address, std::string_view(frame.Bytes).substr(1));
      mustNotChange = framedReads && address != 0 && address != ledsim::kDefaultAddress;
      if (wrap == 2) {
        // One of the address, command, data and CRC bytes (not STX, the length or ETX).
        std::vector<std::size_t> changeable{1};
        for (std::size_t i = 4; i + 1 < wrapped.size(); ++i) changeable.push_back(i);
        const std::size_t which = changeable[static_cast<std::size_t>(index) % changeable.size()];
        wrapped[which] = static_cast<char>(wrapped[which] ^ (1 + (data[1] & 0x7F)));
        mustNotChange = framedReads;
      }
      frame.Bytes = std::move(wrapped);
      frame.Sender.Baud = 0;  // read as sent
    }
    const ledsim::TSignState before = sign.State();
    const bool misread =
        options.Line.Baud > 0 && frame.Sender.Baud > 0 && frame.Sender.Baud != options.Line.Baud;
    const std::vector<std::string> notes = sign.Take(frame);
    Check(notes.size() <= ledsim::TSignSession::kMaxNotes + 1);
    const ledsim::TSignState& after = sign.State();
    Check(after.Brightness >= 0 && after.Brightness <= ledsim::kMaxBrightness);
    Check(ClockIsADateAndTime(after.Clock));
    if (mustNotChange) {
      Check(after.Rows == before.Rows && after.Brightness == before.Brightness &&
            after.Clock == before.Clock);
    }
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
