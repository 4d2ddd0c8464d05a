#!/usr/bin/env bash
# Takes the README's pictures under a virtual X server: the main window in English and in Chinese
# (docs/ledtest-en.png, docs/ledtest-zh_CN.png) with the monitor shown after "Send Content" and a
# few steps of the demonstration sent to the virtual display, and the virtual display itself
# (docs/ledsim.png, by scripts/screenshot-ledsim.sh).
# Usage: scripts/screenshots.sh [OUTDIR]   (default: docs)
# Needs the built programs in build/bin (ledtest, ledsim, ledsend: bash scripts/run.sh or
# cmake --build build), and the Debian packages xvfb (xvfb-run), imagemagick (import, convert),
# xdotool (the clicks) and a Chinese font (fonts-wqy-microhei), which it installs when missing
# (scripts/install-deps.sh screenshots).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh screenshots
out=${1:-docs}
bin=${LEDTEST_BIN:-build/bin}
for tool in xvfb-run import convert xdotool; do
  command -v "$tool" >/dev/null || {
    echo "$tool is needed (apt-get install xvfb imagemagick xdotool fonts-wqy-microhei)" >&2
    exit 1
  }
done
for program in ledtest ledsim ledsend; do
  [[ -x $bin/$program ]] || { echo "build the programs first: cmake --build build" >&2; exit 1; }
done
mkdir -p "$out"

# One picture of the window in language $1 (a LANG value), written to $2.
window_shot() {
  local runtime
  runtime=$(mktemp -d /tmp/shot.XXXX)
  # A fresh runtime folder (the virtual ports) and configuration whose remembered choices are the
  # four-row sign and the virtual display, so the window opens on those whatever ports the
  # machine has.
  mkdir -p "$runtime/config/ledtest"
  printf '[Last]\nModel=%s\nPort=%s\n' "$(cd "$bin" && pwd)/sign4.ini" \
    "$runtime/ledtest/ports/ledsim" >"$runtime/config/ledtest/ledtest.ini"
  XDG_RUNTIME_DIR=$runtime XDG_CONFIG_HOME=$runtime/config LEDSHOT_BIN=$bin \
    LEDSHOT_LANG=$1 LEDSHOT_OUT=$2 \
    xvfb-run -a -s "-screen 0 1000x900x24 -br" bash -c '
    set -euo pipefail
    chmod 700 "$XDG_RUNTIME_DIR"
    "$LEDSHOT_BIN/ledsim" --headless --name ledsim >/dev/null 2>&1 &
    sim=$!
    port=$XDG_RUNTIME_DIR/ledtest/ports/ledsim
    for _ in $(seq 100); do [[ -e $port ]] && break; sleep 0.05; done
    LANG=$LEDSHOT_LANG "$LEDSHOT_BIN/ledtest" 2>/dev/null &
    app=$!
    win=$(xdotool search --sync --onlyvisible --class ledtest | head -1)
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$win")"
    # Panel1 (the buttons and settings) is the lowest 243 pixels of the window; its buttons sit
    # at fixed places in it: "Send Content" at 277, "Auto Demo" at 429, "Monitor" ending at 722.
    top=$((HEIGHT - 243))
    click() { xdotool mousemove --window "$win" "$1" "$((top + $2))" click 1; sleep "$3"; }
    click 700 62 0.5      # Monitor
    click 337 25 0.5      # Send Content
    click 489 25 2.3      # Auto Demo: its first steps, with their pauses
    click 489 25 0.8      # Stop
    xdotool mousemove 0 0
    sleep 0.5
    import -window root "$LEDSHOT_OUT"
    # Only the window: the black screen around it goes.
    convert "$LEDSHOT_OUT" -trim +repage "$LEDSHOT_OUT"
    kill "$app" "$sim"
    wait "$app" "$sim" || true
  '
  rm -rf "$runtime"
  echo "$2"
}

window_shot en_US.UTF-8 "$out/ledtest-en.png"
window_shot zh_CN.UTF-8 "$out/ledtest-zh_CN.png"
scripts/screenshot-ledsim.sh sign4.ini "$out/ledsim.png"
