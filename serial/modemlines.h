#pragma once
// The modem-line calls of the posix backend (serial/platform_posix.cpp) and of its line watch
// (serial/linewatch.h), behind one small interface so that a test can stand a simulated UART in
// for the driver (tests/doubles/simulateduart.h) while every other call goes to a real device.
//
// How it works: SystemModemLines() makes the kernel calls on the descriptor: TIOCMGET for the
// line states, TIOCGICOUNT for the driver's interrupt counters of the lines and of the line
// errors, TIOCMIWAIT to sleep until a line changes. Line bits are the TIOCM_* values. Every call
// returns 0 or the system's error number and changes nothing when it fails; a device without
// modem lines (a pseudo-terminal) answers ENOTTY or EINVAL, a driver without TIOCMIWAIT answers
// ENOTTY, EINVAL or EIO to WaitChange.
namespace serial {

// The driver's interrupt counters: line changes and line errors since the device was set up.
struct LineCounters {
  int cts = 0, dsr = 0, rng = 0, dcd = 0;
  int frame = 0, overrun = 0, parity = 0, brk = 0, bufOverrun = 0;

  bool operator==(const LineCounters&) const = default;
};

class ModemLines {
 public:
  virtual ~ModemLines() = default;
  // The states of the lines (TIOCM_CTS, TIOCM_DSR, TIOCM_RNG, TIOCM_CAR, ...).
  virtual int GetLines(int fd, int* lines) = 0;
  virtual int ReadCounters(int fd, LineCounters* counters) = 0;
  // Sleeps until one of the lines in mask changes after the call began (0). A signal handled on
  // the calling thread ends the sleep with EINTR when the handler was installed without
  // SA_RESTART.
  virtual int WaitChange(int fd, int mask) = 0;
};

ModemLines& SystemModemLines();

}  // namespace serial
