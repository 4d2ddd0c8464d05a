#!/usr/bin/env bash
# Builds and runs every test: plainly, under AddressSanitizer + UndefinedBehaviorSanitizer, the
# threaded tests under ThreadSanitizer, and the Windows build (cross-built with MinGW-w64) under
# Wine. Ends with ctest's summary of the Windows run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
scripts/install-deps.sh win

jobs=$(nproc)
configure() { # folder, extra cmake arguments...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}
run_ctest() { # folder, extra ctest arguments...
  local dir=$1; shift
  echo "== tests in $dir"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 "$@"
}

configure build-tsan -DLEDTEST_SANITIZE=thread -DLEDTEST_TESTS=ON -DLEDTEST_BENCH=OFF
cmake --build build-tsan -j "$jobs" --target threaded_tests
configure build-asan -DLEDTEST_SANITIZE=address -DLEDTEST_TESTS=ON -DLEDTEST_BENCH=OFF
cmake --build build-asan -j "$jobs"
# The run command may have configured build/ without tests: turn them (and the benchmarks) on.
configure build -DLEDTEST_TESTS=ON -DLEDTEST_BENCH=ON
cmake --build build -j "$jobs"
# The Windows build: everything below the window; its scripted tests use the plain build's ledsim.
configure build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DLEDTEST_TESTS=ON \
  -DLEDTEST_BENCH=OFF -DLEDTEST_LINUX_BUILD="$PWD/build"
cmake --build build-win -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
status=0
run_ctest build-tsan -L threaded || status=1
run_ctest build-asan || status=1
run_ctest build || status=1
# Wine now and then fails a program at its start for a reason of its own ("wine client error:
# recvmsg: Connection reset by peer"): a Windows test that fails gets one more run (a fault of ours
# fails both).
run_ctest build-win --repeat until-pass:2 || status=1
exit $status
