#!/usr/bin/env bash
# The window's resident memory during a long demonstration with the monitor shown: ledsim (framed
# sign, answering every frame) and ledtest on a virtual X server, "Monitor" and "Auto Demo"
# clicked, then VmRSS, VmHWM, RssAnon and RssFile of ledtest each minute, and at the end its
# largest mappings (from /proc/PID/smaps). Reports only.
# Needs build/bin (ledtest, ledsim, framed4.ini), Xvfb and xdotool (scripts/install-deps.sh test).
# Usage: bash bench/demo_rss.sh [MINUTES]   (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${1:-20}
bin=$PWD/build/bin
display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1024x800x24 >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=$display
run=
cleanup() {
  [[ -n $run ]] && kill "$run" 2>/dev/null
  pkill -f "^$bin/ledtest " 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
sleep 1
LEDTEST_RUN_BIN=$bin LEDSIM_OPTIONS="--headless --sign" bash scripts/run.sh framed4.ini \
  >/dev/null 2>&1 &
run=$!
pid=
for _ in $(seq 100); do
  pid=$(pgrep -f "^$bin/ledtest " | head -1 || true)
  [[ -n $pid ]] && break
  sleep 0.1
done
[[ -n $pid ]] || { echo "ledtest did not start"; exit 1; }
window=$(xdotool search --sync --onlyvisible --pid "$pid" | head -1)
figures() { grep -E 'VmRSS|VmHWM|RssAnon|RssFile' "/proc/$pid/status" | tr -s ' \t\n' ' '; }
echo "start: $(figures)"
# The buttons' places in the window's fixed layout: "Monitor", then "Auto Demo".
xdotool mousemove --window "$window" 689 362 click 1
sleep 1
xdotool mousemove --window "$window" 488 325 click 1
sleep 2
echo "monitor shown, demonstration running: $(figures)"
for minute in $(seq "$minutes"); do
  sleep 60
  echo "minute $minute: $(figures)"
done
awk '/^[0-9a-f]+-[0-9a-f]+ /{name=$6} /^Rss:/{rss[name]+=$2}
     END{for(n in rss) if (rss[n] > 300) print rss[n] " kB", (n == "" ? "[anonymous]" : n)}' \
  "/proc/$pid/smaps" | sort -rn | head -15
