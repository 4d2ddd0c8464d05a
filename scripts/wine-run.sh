#!/usr/bin/env bash
# Runs a Windows program under Wine in the build's own throw-away prefix (the tests' emulator).
# Usage: scripts/wine-run.sh [--prefix DIR] PROGRAM.exe [ARGUMENTS...]
# The prefix is DIR (the Windows build passes its wineprefix/ folder), else LEDTEST_WINEPREFIX,
# else WINEPREFIX, else ./wineprefix; it is created once (under a lock, since ctest starts
# several programs at a time) and reused after that.
set -euo pipefail
prefix=${LEDTEST_WINEPREFIX:-${WINEPREFIX:-$PWD/wineprefix}}
if [[ ${1:-} == --prefix ]]; then
  prefix=$2
  shift 2
fi
prefix=$(realpath -m "$prefix")
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
if [[ ! -f $prefix/.ledtest-ready ]]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [[ ! -f $prefix/.ledtest-ready ]]; then
      wineboot -i >/dev/null 2>&1 || true
      wineserver -w || true
      touch "$prefix/.ledtest-ready"
    fi
  ) 9>"$prefix.lock"
fi
# No display here: the programs are console programs.
unset DISPLAY WAYLAND_DISPLAY
exec wine "$@"
