/*
 * Checks command-line texts against the display's code page and builds the messages ledsend prints
 * about them. RefusedInArgument finds the first byte or character that cannot be converted and
 * describes it, using Hex and CodePoint. RowTooLongWarning compares a row's GBK byte length with
 * the model's width and quotes how many bytes FitToWidth keeps. OneLine escapes control bytes so a
 * text fits one listing line.
 */
#include "tools/ledsend/argtext.h"

#include <cstdio>

#include "app/displaymodel.h"
#include "support/codepage.h"

namespace ledsend {
namespace {

// Uppercase hex, zero-padded to at least digits: Hex(0xF1, 4) gives "00F1", and a wider value is
// not cut.
std::string Hex(unsigned value, int digits) {
  char buffer[16];
  (void)std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  return buffer;
}

// The code point of the well-formed UTF-8 character of length bytes at offset.
unsigned CodePoint(const std::string& text, std::size_t offset, std::size_t length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[offset + i]); };
  if (length == 1) return byte(0);
  // The lead byte keeps its low bits: for length 2 the mask is 0xFF >> 3 = 0x1F, so lead byte 0xC3
  // gives 0x03.
  unsigned value = byte(0) & (0xFFu >> (length + 1));
  // Each continuation byte adds its low six bits: C3 B1 gives (0x03 << 6) | 0x31 = 0xF1.
  for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (byte(i) & 0x3Fu);
  return value;
}

}  // namespace

std::string RefusedInArgument(const std::string& text, bool gbkTerminal) {
  if (gbkTerminal) {
    const std::size_t at = FirstInvalidGbk(text);
    if (at == AnsiString::npos) return "";
    return "byte 0x" + Hex(static_cast<unsigned char>(text[at]), 2) + " at offset " +
           std::to_string(at) + " is not valid GBK";
  }
  const std::size_t at = FirstUnconvertibleUtf8(text);
  if (at == std::string::npos) return "";
  const std::size_t length = Utf8SequenceLength(text, at);
  // A length of zero means no valid sequence starts at that offset, so the single byte is named
  // instead of a character.
  if (length == 0) {
    return "byte 0x" + Hex(static_cast<unsigned char>(text[at]), 2) + " at offset " +
           std::to_string(at) + " is not valid UTF-8";
  }
  return "character '" + text.substr(at, length) + "' (U+" + Hex(CodePoint(text, at, length), 4) +
         ") at byte offset " + std::to_string(at) + " has no GBK code";
}

std::string RowTooLongWarning(int row, const AnsiString& text, int width) {
  // Compared as long long so the byte count and the signed width meet without unsigned wraparound.
  if (static_cast<long long>(text.size()) <= width) return "";
  // The warning quotes the byte count FitToWidth actually keeps, not the width itself.
  const std::size_t sent = displaymodel::FitToWidth(text, width).size();
  return "row " + std::to_string(row) + " text is " + std::to_string(text.size()) +
         " bytes, longer than the model's width of " + std::to_string(width) +
         " bytes: only its first " + std::to_string(sent) + " bytes are sent";
}

std::string OneLine(const std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\t') {
      line += "\\t";
    } else if (c == '\r') {
      line += "\\r";
    } else if (b < 0x20 || b == 0x7F) {
      line += "\\x";
      line += kDigits[b >> 4];
      line += kDigits[b & 0x0F];
    } else {
      line += c;
    }
  }
  return line;
}

}  // namespace ledsend
