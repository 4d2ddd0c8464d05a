#include "support/exceptions.h"

#include "support/codepage.h"

AnsiString ErrorDisplayText(const AnsiString& message) {
  if (message.empty()) return message;
  // The last character: its two bytes when the last byte is the second byte of a double-byte one.
  const std::size_t last = message.size() - 1;
  const std::size_t start = (last > 0 && IsSecondByte(message, last)) ? last - 1 : last;
  // Byte for byte against "." (a one-byte text): the first byte decides unless it equals ".",
  // and then a longer text is the greater one.
  const auto first = static_cast<unsigned char>(message[start]);
  const bool greater = first > '.' || (first == '.' && start < last);
  return greater ? message + "." : message;
}
