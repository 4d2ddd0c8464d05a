#pragma once
// The bytes of a write as the recording targets of the interpreter's tests show them: each byte as
// a blank and two lower-case hex digits (" 1b 51").
#include <string>

inline std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += ' ';
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}
