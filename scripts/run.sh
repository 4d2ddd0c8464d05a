#!/usr/bin/env bash
# Builds the tool and starts it with the virtual display attached.
#
# Usage: bash scripts/run.sh [MODEL]
#   MODEL: the display model both show, a model file or the bare name of one beside the programs
#   (default: sign4.ini, the four-row sign).
#
# Installs the Debian packages that building needs (when any is missing), builds ledtest and
# ledsim into build/bin/ (with the sample models beside them), starts ledsim as that model, whose
# pseudo-terminal appears in the tool's "Ports:" list, then starts ledtest on that port and model,
# so that "Send Content" goes to the virtual display at once. When ledtest ends, ledsim is stopped
# (it removes its port link as it goes).
#
# Environment: LEDSIM_OPTIONS, more options for ledsim (such as "--baud 9600", or
# "--headless --sign" to print the sign's rows instead of showing its window);
# LEDTEST_RUN_BIN, a folder whose programs are already built: they are used as they are, and
# nothing is installed or built.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  cat >&2 <<'TEXT'
ledtest is a desktop program and needs a graphical display, but none is set here
(neither DISPLAY nor WAYLAND_DISPLAY).
  - Run this command in a terminal of a desktop session (or with ssh -X), or
  - try it on a virtual X server, where the windows run but cannot be seen:
        sudo apt-get install xvfb      # once
        xvfb-run -a bash scripts/run.sh
TEXT
  exit 1
fi

bin=${LEDTEST_RUN_BIN:-}
if [[ -z "$bin" ]]; then
  bin=build/bin
  scripts/install-deps.sh run

  # The build folder is shared with the test command. When the test libraries are not installed,
  # leave the tests and benchmarks out of this configuration (the test command installs them and
  # turns them back on).
  config=()
  for pkg in libgtest-dev libgmock-dev libbenchmark-dev; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    if [[ "$status" != "install ok installed" ]]; then
      config=(-DLEDTEST_TESTS=OFF -DLEDTEST_BENCH=OFF)
      break
    fi
  done
  cmake -S . -B build -G Ninja "${config[@]}" >/dev/null
  # The programs, and the sample models and catalogues that go beside them.
  targets=(ledtest ledsim)
  available=$(cmake --build build --target help)
  for extra in sample_models locale_catalogues; do
    grep -q "^$extra:" <<<"$available" && targets+=("$extra")
  done
  cmake --build build --target "${targets[@]}"
fi
for program in ledtest ledsim; do
  [[ -x "$bin/$program" ]] || { echo "$bin/$program is not built." >&2; exit 1; }
done

# The model both programs show: a path as given, a bare name beside the programs.
model=${1:-sign4.ini}
if [[ "$model" != */* && -e "$bin/$model" ]]; then
  model=$bin/$model
fi
if [[ ! -f "$model" ]]; then
  echo "No model file $model (the samples lie in $bin: sign4.ini, seg7.ini)." >&2
  exit 2
fi
sim_options=()
read -r -a sim_options <<<"${LEDSIM_OPTIONS:-}"

log=$(mktemp)
sim_pid=""
app_pid=""
stop() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  if [[ -n "$sim_pid" ]]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -f "$log"
}
trap stop EXIT
trap 'exit 130' INT TERM

"$bin/ledsim" --model "$model" "${sim_options[@]}" 2>"$log" &
sim_pid=$!
# ledsim announces its port once the link is published: "ledsim: listening on LINK (DEVICE)".
for _ in $(seq 100); do
  grep -q "listening on" "$log" && break
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.05
done
if ! grep -q "listening on" "$log"; then
  cat "$log" >&2
  echo "The virtual display did not start." >&2
  exit 1
fi
link=$(sed -n 's/^ledsim: listening on \([^ ]*\) .*/\1/p' "$log" | head -n 1)
echo "Virtual display: $link"
echo "ledtest opens it with the model $model: press \"Send Content\" to show the rows on it."

"$bin/ledtest" --port "$link" --model "$model" &
app_pid=$!
status=0
wait "$app_pid" || status=$?
app_pid=""
exit "$status"
