/*
 * Reads one received piece of framed-protocol bytes, applies each valid frame to the sign state
 * and collects notes and answers. ApplyFramedFrame runs a TFramedReader. Its Run skips and notes
 * bytes up to each STX and hands each frame to Frame, which checks length, then CRC, then address.
 * Frame answers 'S' with a status frame itself and sends every other command to Command, whose
 * result decides ACK or NAK through Answer. After each frame pos_ moves past the bytes that frame
 * used, so a bad frame never stalls the loop.
 */
#include "tools/ledsim/framedprotocol.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace ledsim {
namespace {

constexpr std::size_t kClockBytes = 7;

std::string Hex4(unsigned value) {
  char text[8];
  (void)std::snprintf(text, sizeof text, "0x%04X", value & 0xFFFFu);
  return text;
}

// Reading through unsigned char makes bytes above 0x7F come out as 128..255 rather than negative
// values.
unsigned Byte(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // This is the Gregorian rule: 2024 and 2000 are leap years and 2100 is not. The month has to be
  // 1..12 already, because it indexes kDays.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Sets the clock from YY MM DD hh mm ss W in BCD; false and why when a byte is no BCD or a field
// is out of its range.
bool SetClock(std::string_view data, TSignClock& clock, std::string& why) {
  // The data has to hold at least kClockBytes bytes; Command checks the length before calling
  // this.
  int value[kClockBytes] = {};
  for (std::size_t i = 0; i < kClockBytes; ++i) {
    const unsigned b = Byte(data, i);
    if ((b >> 4) > 9 || (b & 0x0F) > 9) {
      char text[64];
      (void)std::snprintf(text, sizeof text, "clock byte %zu (0x%02X) is not BCD", i + 1, b);
      why = text;
      return false;
    }
    // For example, BCD 0x59 gives 5 * 10 + 9 = 59, and 0x5A is refused above because its low digit
    // exceeds 9.
    value[i] = static_cast<int>((b >> 4) * 10 + (b & 0x0F));
  }
  // The fields are filled into a local copy, so the caller's clock stays unchanged when any field
  // fails.
  TSignClock read;
  read.Set = true;
  read.Year = 2000 + value[0];
  read.Month = value[1];
  read.Day = value[2];
  read.Hour = value[3];
  read.Minute = value[4];
  read.Second = value[5];
  read.Weekday = value[6];
  const char* wrong = nullptr;
  if (read.Month < 1 || read.Month > 12) {
    wrong = "month";
  } else if (read.Day < 1 || read.Day > DaysInMonth(read.Year, read.Month)) {
    wrong = "day";
  } else if (read.Hour > 23) {
    wrong = "hour";
  } else if (read.Minute > 59) {
    wrong = "minute";
  } else if (read.Second > 59) {
    wrong = "second";
  } else if (read.Weekday > 6) {
    // Only upper bounds are checked, because digits decoded from BCD can never be negative.
    wrong = "weekday (0 = Sunday .. 6)";
  }
  if (wrong) {
    char text[96];
    (void)std::snprintf(text, sizeof text,
                        "clock %02d-%02d-%02d %02d:%02d:%02d W%d: the %s is wrong", value[0],
                        value[1], value[2], value[3], value[4], value[5], value[6], wrong);
    why = text;
    return false;
  }
  clock = read;
  return true;
}

class TFramedReader {
 public:
  TFramedReader(const TSignLook& look, std::string_view bytes, TSignState& state,
                std::vector<TFramedAnswer>* answers)
      : look_(look), bytes_(bytes), state_(state), answers_(answers) {}

  std::vector<TSignNote> Run() {
    while (pos_ < bytes_.size()) {
      if (bytes_[pos_] != kStx) {
        // Everything up to the next STX becomes one note, or everything to the end when no STX
        // follows.
        const std::size_t next = bytes_.find(kStx, pos_);
        const std::size_t end = next == std::string_view::npos ? bytes_.size() : next;
        Note(pos_, end, "not in a frame (a frame begins with STX 02)");
        pos_ = end;
        continue;
      }
      Frame();
    }
    // Moving the notes out means Run is meant to be called once per reader.
    return std::move(notes_);
  }

 private:
  void Note(std::size_t from, std::size_t to, std::string why, bool shown = false) {
    notes_.push_back({std::string(bytes_.substr(from, to - from)), std::move(why), shown});
  }

  // Answers the frame at start when its address byte is there and is the sign's own.
  void Answer(std::size_t start, std::string bytes, const char* what) {
    // Fewer than two bytes from the start means the address byte never arrived, so no answer is
    // sent. A broadcast frame with address 0 fails the comparison that follows unless the sign's
    // own address is 0.
    if (answers_ == nullptr || bytes_.size() - start < 2) return;
    if (static_cast<int>(Byte(bytes_, start + 1)) != look_.Address) return;
    answers_->push_back({std::move(bytes), what});
  }
  void Ack(std::size_t start) { Answer(start, std::string(1, kAck), "ACK"); }
  void Nak(std::size_t start) { Answer(start, std::string(1, kNak), "NAK"); }

  // The end (one past ETX) of a frame at start whose length is wrong: the first ETX that ends the
  // piece or stands before the next STX; npos when there is none.
  std::size_t RealEnd(std::size_t start) const {
    // The search starts at start + 6, the ETX position of a frame with no command byte. An ETX
    // counts as the end only when the piece ends right after it or an STX follows it.
    for (std::size_t at = start + kFrameOverhead - 1; at < bytes_.size(); ++at) {
      if (bytes_[at] == kEtx && (at + 1 == bytes_.size() || bytes_[at + 1] == kStx)) return at + 1;
    }
    return std::string_view::npos;
  }

  void Frame() {
    const std::size_t start = pos_;
    const std::size_t left = bytes_.size() - start;
    // With fewer than 4 bytes the length field is incomplete. The NAK is still sent if the address
    // byte is present and is the sign's own.
    if (left < 4) {
      pos_ = bytes_.size();
      Note(start, pos_, "frame cut off before its length");
      Nak(start);
      return;
    }
    // The length is little-endian: bytes 05 00 give 5, so the ETX is expected at start + 11 and
    // end is start + 12.
    const std::size_t length = Byte(bytes_, start + 2) | (Byte(bytes_, start + 3) << 8);
    const std::size_t end = start + length + kFrameOverhead;
    if (end > bytes_.size() || bytes_[end - 1] != kEtx) {
      const std::size_t real = RealEnd(start);
      if (real == std::string_view::npos) {
        pos_ = bytes_.size();
        Note(start, pos_,
             "length " + std::to_string(length) + ", frame cut off after " + std::to_string(left) +
                 " bytes without its ETX");
      } else {
        pos_ = real;
        Note(start, pos_,
             "length " + std::to_string(length) + ", frame has " +
                 std::to_string(real - start - kFrameOverhead));
      }
      Nak(start);
      return;
    }
    // pos_ moves past the frame before the remaining checks, so every early return below resumes
    // after this frame.
    pos_ = end;
    // The CRC occupies the two bytes just before the ETX, low byte first.
    const unsigned sent = Byte(bytes_, end - 3) | (Byte(bytes_, end - 2) << 8);
    // The CRC covers the address, both length bytes, the command and the data: length + 3 bytes
    // starting just after the STX.
    const unsigned expected = Crc16Modbus(bytes_.substr(start + 1, length + 3));
    if (sent != expected) {
      Note(start, end, "CRC " + Hex4(sent) + ", expected " + Hex4(expected));
      Nak(start);
      return;
    }
    const int address = static_cast<int>(Byte(bytes_, start + 1));
    // A frame for another sign gets a note but no NAK; a frame for address 0 passes on and is
    // applied.
    if (address != kEverySign && address != look_.Address) {
      Note(start, end,
           "address " + std::to_string(address) + ", sign is " + std::to_string(look_.Address));
      return;
    }
    // A zero-length frame can pass the CRC check, but bytes_[start + 4] would then be a CRC byte,
    // so the frame is refused here.
    if (length == 0) {
      Note(start, end, "frame without a command byte");
      Nak(start);
      return;
    }
    const char command = bytes_[start + 4];
    const std::string_view data = bytes_.substr(start + 5, length - 1);
    if (command == 'S') {
      if (!DataLength(start, end, command, data, 0)) {
        Nak(start);
      } else {
        // A correct 'S' is answered with the status frame instead of an ACK; data after 'S' gets a
        // NAK.
        Answer(start, StatusFrame(look_.Address, state_.Brightness, RowCount()), "status");
      }
      return;
    }
    if (Command(start, end, command, data)) {
      Ack(start);
    } else {
      Nak(start);
    }
  }

  // Refuses (with a note) a command whose data is not `wanted` bytes long.
  bool DataLength(std::size_t start, std::size_t end, char command, std::string_view data,
                  std::size_t wanted) {
    if (data.size() == wanted) return true;
    Note(start, end,
         std::string("command ") + command + " takes " + std::to_string(wanted) +
             " data byte(s), frame has " + std::to_string(data.size()));
    return false;
  }

  // A positive look_.Rows is capped at kMaxRows; otherwise the count is state_.RowsSeen.
  int RowCount() const { return look_.Rows > 0 ? std::min(look_.Rows, kMaxRows) : state_.RowsSeen; }

  // Carries out the command; false when it was refused (state unchanged).
  bool Command(std::size_t start, std::size_t end, char command, std::string_view data) {
    switch (command) {
      case 'Q': {
        if (data.empty()) {
          Note(start, end, "row command without a row letter");
          return false;
        }
        TRowOutcome outcome = SetRow(look_, data[0], data.substr(1), state_);
        // Each of SetRow's remarks is noted with outcome.Set as the note's shown flag, and
        // outcome.Set also decides ACK or NAK.
        for (std::string& why : outcome.Whys) Note(start, end, std::move(why), outcome.Set);
        return outcome.Set;
      }
      case 'C':
        if (!DataLength(start, end, command, data, 0)) return false;
        // Each row's text is emptied, but the rows themselves stay in place.
        for (std::string& row : state_.Rows) row.clear();
        return true;
      case 'B': {
        if (!DataLength(start, end, command, data, 1)) return false;
        std::string why;
        // SetBrightness decides which levels it accepts and fills in why when it refuses one.
        if (!SetBrightness(static_cast<int>(Byte(data, 0)), state_, why)) {
          Note(start, end, std::move(why));
          return false;
        }
        return true;
      }
      case 'T': {
        if (!DataLength(start, end, command, data, kClockBytes)) return false;
        std::string why;
        if (!SetClock(data, state_.Clock, why)) {
          Note(start, end, std::move(why));
          return false;
        }
        return true;
      }
      default: {
        const auto b = static_cast<unsigned char>(command);
        char text[64];
        // A printable ASCII command is shown both as a character and in hex; space and control
        // bytes are shown in hex only.
        if (b > 0x20 && b < 0x7F) {
          (void)std::snprintf(text, sizeof text, "command '%c' (0x%02X) is not Q, C, B, T or S", b,
                              b);
        } else {
          (void)std::snprintf(text, sizeof text, "command 0x%02X is not Q, C, B, T or S", b);
        }
        Note(start, end, text);
        return false;
      }
    }
  }

  const TSignLook& look_;
  std::string_view bytes_;
  TSignState& state_;
  std::vector<TFramedAnswer>* answers_;
  std::size_t pos_ = 0;
  std::vector<TSignNote> notes_;
};

}  // namespace

std::uint16_t Crc16Modbus(std::string_view bytes) {
  // With these parameters the bytes "123456789" give the standard check value 0x4B37.
  std::uint16_t crc = 0xFFFF;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) {
      // The reflected form shifts right and applies 0xA001 whenever the bit shifted out is 1.
      crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                           : static_cast<std::uint16_t>(crc >> 1);
    }
  }
  return crc;
}

std::string StatusFrame(int address, int brightness, int rows) {
  std::string body;
  body += static_cast<char>(address & 0xFF);
  // A length of 3 covers 'S', the brightness and the row count, which makes the frame 1 + 1 + 2 +
  // 3 + 2 + 1 = 10 bytes.
  body += '\x03';
  body += '\x00';
  body += 'S';
  body += static_cast<char>(brightness & 0xFF);
  body += static_cast<char>(rows & 0xFF);
  // The CRC runs from the address to the row count; the STX is added only afterwards and is not
  // included.
  const std::uint16_t crc = Crc16Modbus(body);
  std::string frame(1, kStx);
  frame += body;
  frame += static_cast<char>(crc & 0xFF);
  frame += static_cast<char>(crc >> 8);
  frame += kEtx;
  return frame;
}

std::vector<TSignNote> ApplyFramedFrame(const TSignLook& look, std::string_view bytes,
                                        TSignState& state, std::vector<TFramedAnswer>* answers) {
  return TFramedReader(look, bytes, state, answers).Run();
}

}  // namespace ledsim
