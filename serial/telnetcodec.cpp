/*
 * Decodes the Telnet stream a server sends and builds the byte sequences a client sends. Feed
 * keeps its position in state_ between calls, so a command split across two reads is completed by
 * the next Feed. Command chooses the state that follows IAC and a command byte. ComPortCommand
 * frames a COM-PORT-OPTION code and value as IAC SB 44 code value IAC SE, using AppendEscaped for
 * the value.
 */
#include "serial/telnetcodec.h"

namespace serial::telnet {

// A verb is stored until its option byte arrives in the Option state. SB waits for the
// subnegotiation's option byte.
void TTelnetParser::Command(std::uint8_t byte) {
  switch (byte) {
    case kWill:
    case kWont:
    case kDo:
    case kDont:
      verb_ = byte;
      state_ = TState::Option;
      return;
    case kSb:
      state_ = TState::SbOption;
      return;
    default:
      state_ = TState::Data;  // NOP, GA, a stray SE, ...: nothing to do
      return;
  }
}

void TTelnetParser::Feed(const char* bytes, std::size_t count, std::string* data,
                         std::vector<TTelnetEvent>* events) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto byte = static_cast<std::uint8_t>(bytes[i]);
    switch (state_) {
      case TState::Data:
        if (byte == kIac) {
          state_ = TState::Iac;
        } else {
          data->push_back(static_cast<char>(byte));
        }
        break;
      case TState::Iac:
        // IAC IAC is one escaped 0xFF data byte, so FF FF 41 appends "\xFF" and "A" to data.
        if (byte == kIac) {
          data->push_back(static_cast<char>(byte));
          state_ = TState::Data;
        } else {
          Command(byte);
        }
        break;
      case TState::Option: {
        TTelnetEvent event;
        event.Verb = verb_;
        event.Option = byte;
        events->push_back(std::move(event));
        state_ = TState::Data;
        break;
      }
      case TState::SbOption:
        sbOption_ = byte;
        payload_.clear();
        // Reset for each new subnegotiation, so an earlier dropped one does not cause this one to
        // be dropped too.
        payloadTooLong_ = false;
        state_ = TState::SbData;
        break;
      case TState::SbData:
        if (byte == kIac) {
          state_ = TState::SbIac;
        } else if (payload_.size() < kMostPayload) {
          payload_.push_back(static_cast<char>(byte));
        } else {
          payloadTooLong_ = true;
        }
        break;
      case TState::SbIac:
        if (byte == kIac) {
          if (payload_.size() < kMostPayload) {
            payload_.push_back(static_cast<char>(byte));
          } else {
            payloadTooLong_ = true;
          }
          state_ = TState::SbData;
        } else if (byte == kSe) {
          // An overlong subnegotiation still ends normally here, and the parser returns to data.
          if (!payloadTooLong_) {
            TTelnetEvent event;
            event.Subnegotiation = true;
            event.Verb = kSb;
            event.Option = sbOption_;
            event.Payload = payload_;
            events->push_back(std::move(event));
          }
          payload_.clear();
          state_ = TState::Data;
        } else {
          // Another command inside the subnegotiation: the subnegotiation is broken off.
          payload_.clear();
          Command(byte);
        }
        break;
    }
  }
}

void AppendEscaped(const char* bytes, std::size_t count, std::string* out) {
  // Reserves only for the case without 0xFF; each 0xFF adds one more byte.
  out->reserve(out->size() + count);
  for (std::size_t i = 0; i < count; ++i) {
    out->push_back(bytes[i]);
    if (static_cast<std::uint8_t>(bytes[i]) == kIac) out->push_back(bytes[i]);
  }
}

std::string Negotiation(std::uint8_t verb, std::uint8_t option) {
  return std::string{static_cast<char>(kIac), static_cast<char>(verb), static_cast<char>(option)};
}

std::string ComPortCommand(std::uint8_t code, const std::string& value) {
  std::string out{static_cast<char>(kIac), static_cast<char>(kSb),
                  static_cast<char>(kOptionComPort), static_cast<char>(code)};
  // A code of 255 would be read as IAC, so it is doubled like the value bytes.
  // ComPortCommand(kSetBaudRate, v) gives FF FA 2C 01, then v, then FF F0.
  if (code == kIac) out.push_back(static_cast<char>(kIac));
  AppendEscaped(value.data(), value.size(), &out);
  out.push_back(static_cast<char>(kIac));
  out.push_back(static_cast<char>(kSe));
  return out;
}

}  // namespace serial::telnet
