#pragma once
// The serial line a sign is set up for: speed and character format ("9600 8N1"), the time a
// character takes on the line, and what a receiver set to other settings reads of the bytes.
#include <cstdint>
#include <string>
#include <string_view>

namespace ledsim {

struct TLineSettings {
  int Baud = 0;  // bits per second; 0: not known
  int DataBits = 8;
  char Parity = 'N';  // 'N', 'E' or 'O'
  int StopBits = 1;   // 1 or 2
};

// "8N1", "7E2", ... (data bits 5-8, parity N/E/O in either case, stop bits 1 or 2). On false the
// line is unchanged.
bool ParseLineFormat(std::string_view text, TLineSettings& line);
// "8N1".
std::string FormatCharacter(const TLineSettings& line);
// "9600 8N1".
std::string FormatLineSettings(const TLineSettings& line);
// The time of one character on the line: start bit, data bits, parity bit, stop bits. 0 when the
// speed is not known.
std::int64_t CharacterTimeNs(const TLineSettings& line);

// The bytes a receiver set to `receiver` reads when a sender set to `sender` sends bytes back to
// back (a UART: each character starts at a falling edge and is sampled in the middle of its own
// bit times; characters with a framing or parity error are kept, as the bytes a sign would
// decode). With equal speeds and formats the bytes come back unchanged. Both speeds must be known.
std::string ReceiveAtOtherSettings(std::string_view bytes, const TLineSettings& sender,
                                   const TLineSettings& receiver);

}  // namespace ledsim
