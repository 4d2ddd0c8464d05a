#pragma once
// How often this process's threads have gone to sleep, for tests and benchmarks only (the test
// library, tests/doubles/): a thread that sleeps until something happens shows no new context
// switches while nothing happens, one that wakes on a timer shows one per wake-up.
//
// How it works: the kernel counts each thread's voluntary and involuntary context switches in
// /proc/self/task/<id>/status; Switches adds the two. Thread names are the ones threads gave
// themselves (/proc/self/task/<id>/comm). Nothing here raises: a thread that has ended, or a
// file that cannot be read, gives -1 or no entry.
#include <string>
#include <vector>

namespace threadwakeups {

int CurrentThreadId();
long long Switches(int threadId);
std::vector<int> ThreadsNamed(const std::string& name);

}  // namespace threadwakeups
