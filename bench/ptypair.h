#pragma once
// What the benchmarks on pseudo-terminals share: a raw pty pair, and the median and 99th
// percentile of a sample of times.
//
// How it works: openpty(3) gives the pair; both ends are made raw, so bytes pass unchanged in
// both directions. A pty that cannot be made ends the benchmark (std::abort): there is nothing to
// measure without one. The percentiles sort the sample in place.
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

struct PtyPair {
  int master = -1;
  int slave = -1;
  std::string path;  // the slave's name, which a port opens
  PtyPair() {
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) std::abort();
    path = name;
    for (const int fd : {master, slave}) {
      termios t{};
      tcgetattr(fd, &t);
      cfmakeraw(&t);
      tcsetattr(fd, TCSANOW, &t);
    }
  }
  ~PtyPair() {
    close(master);
    close(slave);
  }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;
};

inline double Median(std::vector<double>& v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

inline double Percentile99(std::vector<double>& v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * 99 / 100)];
}
