#include "tools/ledsim/senderline.h"

// termios2 carries the speed as a number (custom speeds included); this header cannot be used
// together with <termios.h>, so this file holds the one call that needs it.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace ledsim {

bool ReadSenderLine(int masterFd, TLineSettings& line) {
  termios2 tio{};
  if (ioctl(masterFd, TCGETS2, &tio) != 0) return false;
  line.Baud = static_cast<int>(tio.c_ospeed);
  switch (tio.c_cflag & CSIZE) {
    case CS5:
      line.DataBits = 5;
      break;
    case CS6:
      line.DataBits = 6;
      break;
    case CS7:
      line.DataBits = 7;
      break;
    default:
      line.DataBits = 8;
      break;
  }
  line.Parity = (tio.c_cflag & PARENB) == 0 ? 'N' : ((tio.c_cflag & PARODD) != 0 ? 'O' : 'E');
  line.StopBits = (tio.c_cflag & CSTOPB) != 0 ? 2 : 1;
  return true;
}

}  // namespace ledsim
