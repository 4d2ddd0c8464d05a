#!/usr/bin/env bash
# Speed of the Windows build under Wine, next to the Linux build (reports only, no goal: Wine is
# not Windows):
#  - whole-process time of `ledsend --dry-run`: Linux build, ledsend.exe under Wine, and
#    `wine cmd /c exit` (Wine's own start floor); medians of RUNS runs;
#  - 16-byte write latency through the serial seam on one socat pair of pseudo-terminals: the
#    posix backend on the two ends, then the Win32 backend under Wine on the same two ends as
#    COM7 and COM8 (bench_serial_latency, write on one end, read on the other).
# Needs build/ (Linux, with -DLEDTEST_BENCH=ON) and build-win/ (Windows, -DLEDTEST_BENCH=ON).
# Usage: bash bench/wine.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-10}
linux=$PWD/build win=$PWD/build-win
run() { scripts/wine-run.sh --prefix "$win/wineprefix" "$@"; }
run cmd /c exit >/dev/null 2>&1  # the prefix and a running Wine server

median_ms() {  # command...: median wall time in ms over $runs runs
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    times+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.1f ms", a[int((NR+1)/2)]/1000}'
}

model=$linux/bin/sign4.ini
echo "ledsend --dry-run, Linux build:        $(median_ms "$linux/bin/ledsend" --dry-run -m "$model")"
echo "ledsend.exe --dry-run under Wine:      $(median_ms run "$win/bin/ledsend.exe" --dry-run -m "$model")"
echo "wine cmd /c exit (Wine's start floor): $(median_ms run cmd /c exit)"

work=$(mktemp -d)
socat=
trap '[[ -n $socat ]] && kill $socat 2>/dev/null; rm -f "$win/wineprefix/dosdevices/com7" "$win/wineprefix/dosdevices/com8"; rm -rf "$work"' EXIT
socat pty,raw,echo=0,link="$work/a" pty,raw,echo=0,link="$work/b" &
socat=$!
for _ in $(seq 100); do [[ -e $work/b ]] && break; sleep 0.05; done
a=$(readlink -f "$work/a") b=$(readlink -f "$work/b")
echo "Linux backend, $a -> $b:"
"$linux/bench/bench_serial_latency" "$a" "$b" 500
ln -sfn "$a" "$win/wineprefix/dosdevices/com7"
ln -sfn "$b" "$win/wineprefix/dosdevices/com8"
echo "Win32 backend under Wine, COM7 -> COM8 (the same two pseudo-terminals):"
run "$win/bench/bench_serial_latency.exe" COM7 COM8 500
