// The context-switch counts of tests/doubles/threadwakeups.h, read from /proc (Linux only).
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/doubles/threadwakeups.h"

namespace threadwakeups {

int CurrentThreadId() { return static_cast<int>(gettid()); }

// Sums the two counters from the status file; the result is -1 unless both keys were seen, which
// also covers a thread that has ended, whose file does not open.
long long Switches(int threadId) {
  std::ifstream status("/proc/self/task/" + std::to_string(threadId) + "/status");
  long long total = 0;
  int found = 0;
  std::string line;
  while (std::getline(status, line)) {
    for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
      const std::string k(key);
      if (line.compare(0, k.size(), k) == 0) {
        total += std::strtoll(line.c_str() + k.size(), nullptr, 10);
        ++found;
      }
    }
  }
  return found == 2 ? total : -1;
}

std::vector<int> ThreadsNamed(const std::string& name) {
  std::vector<int> ids;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return ids;
  while (const dirent* e = readdir(tasks)) {  // NOLINT(concurrency-mt-unsafe): own stream
    // Skips the . and .. entries.
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string got;
    // getline drops the newline of comm; the directory name is the thread id.
    if (std::getline(comm, got) && got == name) ids.push_back(std::atoi(e->d_name));
  }
  closedir(tasks);
  return ids;
}

}  // namespace threadwakeups
