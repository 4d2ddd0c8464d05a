// The kernel's modem-line calls of serial/modemlines.h.
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "serial/modemlines.h"

namespace serial {
namespace {

class SystemLines final : public ModemLines {
 public:
  // errno is read right after the failing ioctl, before any other call can change it.
  int GetLines(int fd, int* lines) override { return ioctl(fd, TIOCMGET, lines) == 0 ? 0 : errno; }
  int ReadCounters(int fd, LineCounters* counters) override {
    serial_icounter_struct ic{};
    // The kernel fills a local record first, so *counters is left as it was when the call fails.
    if (ioctl(fd, TIOCGICOUNT, &ic) != 0) return errno;
    *counters = LineCounters{ic.cts,     ic.dsr,    ic.rng, ic.dcd,        ic.frame,
                             ic.overrun, ic.parity, ic.brk, ic.buf_overrun};
    return 0;
  }
  int WaitChange(int fd, int mask) override { return ioctl(fd, TIOCMIWAIT, mask) == 0 ? 0 : errno; }
};

}  // namespace

ModemLines& SystemModemLines() {
  // A single instance, built on the first call; it holds no state, so every caller shares it.
  static SystemLines lines;
  return lines;
}

}  // namespace serial
