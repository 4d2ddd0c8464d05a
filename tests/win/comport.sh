#!/usr/bin/env bash
# The pseudo-terminal behind Wine's COM6 for the Windows backend's tests: "start" runs socat with
# a pair of pseudo-terminals and links $WINEPREFIX/dosdevices/com6 to one end; "stop" ends it.
# Usage: comport.sh start|stop WINDOWS_BUILD
set -euo pipefail
action=$1 win=$2
prefix=$win/wineprefix
state=$win/comport
case $action in
  start)
    "$(dirname "$0")/../../scripts/wine-run.sh" --prefix "$prefix" cmd /c exit >/dev/null 2>&1
    mkdir -p "$state"
    setsid socat pty,raw,echo=0,link="$state/a" pty,raw,echo=0,link="$state/b" \
      >/dev/null 2>&1 </dev/null &
    echo $! >"$state/pid"
    for _ in $(seq 100); do [[ -e $state/a ]] && break; sleep 0.05; done
    ln -sfn "$(readlink -f "$state/a")" "$prefix/dosdevices/com6"
    ;;
  stop)
    [[ -f $state/pid ]] && kill "$(cat "$state/pid")" 2>/dev/null || true
    rm -f "$prefix/dosdevices/com6" "$state/pid"
    ;;
esac
