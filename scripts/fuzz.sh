#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs one of them (or lists them).
# Usage: scripts/fuzz.sh [TARGET [SECONDS]]   e.g. scripts/fuzz.sh support_intscan 300
# Findings land in fuzz-out/TARGET/; copy a crash into fuzz/regressions/TARGET/ once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang++ >/dev/null || { echo "clang++ is needed for fuzzing (apt-get install clang)" >&2; exit 1; }
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLEDTEST_FUZZ=ON -DLEDTEST_SANITIZE=address -DLEDTEST_WITH_QT=OFF -DLEDTEST_TESTS=OFF \
  -DLEDTEST_BENCH=OFF -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
if [[ $# -eq 0 ]]; then
  cmake --build build-fuzz -j "$(nproc)"
  ls build-fuzz/fuzz/
  exit 0
fi
target=$1 seconds=${2:-300}
cmake --build build-fuzz -j "$(nproc)" --target "fuzz_$target"
mkdir -p "fuzz-out/$target/corpus"
seeds=()
[[ -d fuzz/regressions/$target ]] && seeds+=("fuzz/regressions/$target")
[[ -d fuzz/seeds/$target ]] && seeds+=("fuzz/seeds/$target")
"build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -artifact_prefix="fuzz-out/$target/" \
  -print_final_stats=1 "fuzz-out/$target/corpus" "${seeds[@]}"
