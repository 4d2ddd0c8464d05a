/*
 * Parses and prints serial character formats such as "8N1", gives the time one character takes on
 * the line, and models what a receiver reads from bytes sent with other settings.
 * ReceiveAtOtherSettings expands each byte into the sender's line levels: start 0, data bits low
 * bit first, an optional parity bit and stop 1s. It then resamples those levels: at each falling
 * edge it reads the receiver's data bits at the middles of the receiver's bit times, and it looks
 * for the next edge only after the middle of the receiver's stop bit.
 */
#include "tools/ledsim/lineformat.h"

#include <cmath>
#include <vector>

namespace ledsim {

bool ParseLineFormat(std::string_view text, TLineSettings& line) {
  if (text.size() != 3) return false;
  const char bits = text[0];
  // Lower-case parity is accepted, so "8e1" stores 'E'.
  const char parity = static_cast<char>(text[1] >= 'a' ? text[1] - ('a' - 'A') : text[1]);
  const char stop = text[2];
  if (bits < '5' || bits > '8' || (parity != 'N' && parity != 'E' && parity != 'O') ||
      (stop != '1' && stop != '2')) {
    return false;
  }
  line.DataBits = bits - '0';
  line.Parity = parity;
  line.StopBits = stop - '0';
  return true;
}

std::string FormatCharacter(const TLineSettings& line) {
  return std::to_string(line.DataBits) + line.Parity + std::to_string(line.StopBits);
}

std::string FormatLineSettings(const TLineSettings& line) {
  return std::to_string(line.Baud) + " " + FormatCharacter(line);
}

namespace {

int CharacterBits(const TLineSettings& line) {
  // One start bit is included: 8N1 gives 10 bits and 7E2 gives 11.
  return 1 + line.DataBits + (line.Parity == 'N' ? 0 : 1) + line.StopBits;
}

}  // namespace

std::int64_t CharacterTimeNs(const TLineSettings& line) {
  if (line.Baud <= 0) return 0;
  // For example, 9600 baud 8N1 gives 10 * 1000000000 / 9600 = 1041666 ns after integer truncation.
  return static_cast<std::int64_t>(CharacterBits(line)) * 1000000000LL / line.Baud;
}

std::string ReceiveAtOtherSettings(std::string_view bytes, const TLineSettings& sender,
                                   const TLineSettings& receiver) {
  if (sender.Baud <= 0 || receiver.Baud <= 0) return {};
  // The sender's line level, bit by bit (1: idle/mark, 0: space).
  std::vector<unsigned char> level;
  level.reserve(bytes.size() * static_cast<std::size_t>(CharacterBits(sender)));
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    level.push_back(0);
    int ones = 0;
    for (int i = 0; i < sender.DataBits; ++i) {
      const unsigned char bit = (b >> i) & 1u;
      ones += bit;
      level.push_back(bit);
    }
    if (sender.Parity != 'N') {
      // Even parity stores ones & 1 and odd parity the opposite: 0x41 has two ones, so its even
      // bit is 0 and its odd bit 1.
      level.push_back(static_cast<unsigned char>((sender.Parity == 'E' ? ones : ones + 1) & 1));
    }
    for (int i = 0; i < sender.StopBits; ++i) level.push_back(1);
  }
  const double senderBit = 1.0 / sender.Baud;
  const double receiverBit = 1.0 / receiver.Baud;
  auto at = [&](double t) -> unsigned char {
    const auto index = static_cast<std::size_t>(std::floor(t / senderBit));
    // Beyond the last level the line reads as idle, 1.
    return index < level.size() ? level[index] : 1;
  };
  std::string out;
  std::size_t next = 0;  // the first sender bit where a falling edge may start the next character
  const int sampled = receiver.DataBits + (receiver.Parity == 'N' ? 0 : 1);
  for (;;) {
    // A start bit is a 0 either at the very first level or right after a 1, so a run of zeros
    // starts only one character.
    while (next < level.size() && !(level[next] == 0 && (next == 0 || level[next - 1] == 1))) {
      ++next;
    }
    if (next >= level.size()) break;
    const double edge = static_cast<double>(next) * senderBit;
    unsigned value = 0;
    for (int i = 0; i < receiver.DataBits; ++i) {
      // Data bit i is sampled 1.5 + i receiver bit times after the edge, the middle of that bit;
      // at equal baud rates this gives back the byte that was sent.
      value |= static_cast<unsigned>(at(edge + (1.5 + i) * receiverBit)) << i;
    }
    // The value of the receiver's parity slot is never read or compared, and the stop level is not
    // checked, so every start edge yields one byte.
    out += static_cast<char>(value);
    // Look for the next start bit after the stop bit's middle.
    const double stopMiddle = edge + (1.5 + sampled) * receiverBit;
    // Adding 1 starts the next search after the sender bit that holds the middle of the stop bit.
    next = static_cast<std::size_t>(std::floor(stopMiddle / senderBit)) + 1;
  }
  return out;
}

}  // namespace ledsim
