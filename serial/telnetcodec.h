#pragma once
// The Telnet layer of network ports: the parser of what a server sends, and the encoding of what
// the client sends, with the codes of the COM-PORT-OPTION (RFC 2217) that rfc2217:// ports use.
//
// How it works: the parser is a byte-at-a-time state machine that never holds more than one
// subnegotiation (at most kMostPayload bytes; a longer one is dropped whole). Data bytes go to
// the caller's data text with every doubled 0xFF undoubled; WILL/WONT/DO/DONT and complete
// subnegotiations become events. Commands without an option (NOP, GA, ...) are dropped. A
// subnegotiation broken by another command ends without an event and the command is taken as
// such. Feeding never fails and never reads outside the bytes given. The encoders double every
// 0xFF of data and of a subnegotiation's value, so a value or frame holding 0xFF arrives intact.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace serial::telnet {

inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;

inline constexpr std::uint8_t kOptionBinary = 0;
inline constexpr std::uint8_t kOptionComPort = 44;

// COM-PORT-OPTION commands of the client; the server answers each with its code + kServerOffset.
inline constexpr std::uint8_t kSetBaudRate = 1;
inline constexpr std::uint8_t kSetDataSize = 2;
inline constexpr std::uint8_t kSetParity = 3;
inline constexpr std::uint8_t kSetStopSize = 4;
inline constexpr std::uint8_t kSetControl = 5;
inline constexpr std::uint8_t kNotifyLineState = 6;
inline constexpr std::uint8_t kNotifyModemState = 7;
inline constexpr std::uint8_t kSetLineStateMask = 10;
inline constexpr std::uint8_t kSetModemStateMask = 11;
inline constexpr std::uint8_t kPurgeData = 12;
inline constexpr std::uint8_t kServerOffset = 100;

// SET-PARITY values, SET-STOPSIZE values, SET-CONTROL values and PURGE-DATA values.
inline constexpr std::uint8_t kParityNone = 1, kParityOdd = 2, kParityEven = 3, kParityMark = 4,
                              kParitySpace = 5;
inline constexpr std::uint8_t kStopOne = 1, kStopTwo = 2, kStopOneAndHalf = 3;
inline constexpr std::uint8_t kFlowNone = 1, kFlowXonXoff = 2, kFlowHardware = 3;
inline constexpr std::uint8_t kBreakOn = 5, kBreakOff = 6;
inline constexpr std::uint8_t kDtrOn = 8, kDtrOff = 9;
inline constexpr std::uint8_t kRtsOn = 11, kRtsOff = 12;
inline constexpr std::uint8_t kPurgeReceive = 1, kPurgeTransmit = 2, kPurgeBoth = 3;

// NOTIFY-MODEMSTATE bits and NOTIFY-LINESTATE bits.
inline constexpr std::uint8_t kModemCd = 0x80, kModemRi = 0x40, kModemDsr = 0x20, kModemCts = 0x10,
                              kModemDeltaCd = 0x08, kModemRiEdge = 0x04, kModemDeltaDsr = 0x02,
                              kModemDeltaCts = 0x01;
inline constexpr std::uint8_t kLineBreak = 0x10, kLineFraming = 0x08, kLineParity = 0x04,
                              kLineOverrun = 0x02;

struct TTelnetEvent {
  bool Subnegotiation = false;  // false: a negotiation (Verb is kWill, kWont, kDo or kDont)
  std::uint8_t Verb = 0;
  std::uint8_t Option = 0;
  std::string Payload;  // a subnegotiation's bytes after its option, undoubled
};

class TTelnetParser {
 public:
  static constexpr std::size_t kMostPayload = 64;

  // Appends the data bytes of bytes[0..count) to data and the negotiations to events.
  void Feed(const char* bytes, std::size_t count, std::string* data,
            std::vector<TTelnetEvent>* events);

 private:
  enum class TState { Data, Iac, Option, SbOption, SbData, SbIac };
  void Command(std::uint8_t byte);

  TState state_ = TState::Data;
  std::uint8_t verb_ = 0;
  std::uint8_t sbOption_ = 0;
  std::string payload_;
  bool payloadTooLong_ = false;
};

// Appends bytes with every 0xFF doubled.
void AppendEscaped(const char* bytes, std::size_t count, std::string* out);
// IAC verb option.
std::string Negotiation(std::uint8_t verb, std::uint8_t option);
// IAC SB COM-PORT-OPTION code value IAC SE, the value's 0xFF doubled.
std::string ComPortCommand(std::uint8_t code, const std::string& value);

}  // namespace serial::telnet
