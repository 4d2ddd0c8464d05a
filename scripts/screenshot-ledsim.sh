#!/usr/bin/env bash
# Takes a picture of the virtual display as a user sees it: ledsim in the look of a display model,
# under a virtual X server, after ledsend has sent the model's "Send Content" command.
# Usage: scripts/screenshot-ledsim.sh [MODEL [OUT.png]]   (default: sign4.ini docs/ledsim.png)
# Needs the built programs in build/bin (bash scripts/run.sh or cmake --build build), Xvfb
# (xvfb-run) and ImageMagick (import).
set -euo pipefail
cd "$(dirname "$0")/.."
model=${1:-sign4.ini}
out=${2:-docs/ledsim.png}
bin=${LEDTEST_BIN:-build/bin}
for tool in xvfb-run import; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (apt-get install xvfb imagemagick)" >&2; exit 1; }
done
[[ -x $bin/ledsim && -x $bin/ledsend ]] || { echo "build the programs first: cmake --build build" >&2; exit 1; }
mkdir -p "$(dirname "$out")"
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR=$runtime LEDSHOT_BIN=$bin LEDSHOT_MODEL=$model LEDSHOT_OUT=$out
# The window opens at 900x600 in the top left corner of a screen of that size (no window manager).
xvfb-run -a -s "-screen 0 900x600x24" bash -c '
  set -euo pipefail
  "$LEDSHOT_BIN/ledsim" --name shot --model "$LEDSHOT_MODEL" 2>/dev/null &
  sim=$!
  port=$XDG_RUNTIME_DIR/ledtest/ports/shot
  for _ in $(seq 100); do [[ -e $port ]] && break; sleep 0.05; done
  "$LEDSHOT_BIN/ledsend" -m "$LEDSHOT_MODEL" -p "$port" >/dev/null
  sleep 1
  import -window root "$LEDSHOT_OUT"
  kill "$sim"
  wait "$sim" || true
'
echo "$out"
