#!/usr/bin/env bash
# The device removed mid-write under Wine: COM9 is one end of a socat pair of pseudo-terminals whose
# other end nobody reads, so an endless demonstration fills it and its write waits; then socat is
# killed. ledsend.exe must end at once with the write error, its code, and "Device disconnected.",
# exactly as the Linux ledsend does on the same pair.
# Usage: vanish.sh WINDOWS_BUILD LINUX_BUILD SOURCE_DIR
set -uo pipefail
win=$1 linux=$2
prefix=$win/wineprefix
work=$(mktemp -d)
pair=
cleanup() {
  [[ -n $pair ]] && kill "$pair" 2>/dev/null
  rm -f "$prefix/dosdevices/com9"
  rm -rf "$work"
}
trap cleanup EXIT
{
  printf '[BasicParameters]\nRows=1\nWidth=8\nBtnSndCmd=65\n[AutoDemo]\nA='"'"
  head -c 1900 /dev/zero | tr '\0' 'A'
  printf "'"'\n'
} >"$work/model.ini"

# Runs one sender (the rest of the line) against a fresh pair, kills the pair after 3 s, and
# prints the status and the seconds the sender took.
against_pair() {
  socat pty,raw,echo=0,link="$work/a" pty,raw,echo=0,link="$work/b" </dev/null >/dev/null 2>&1 &
  pair=$!
  for _ in $(seq 100); do [[ -e $work/a ]] && break; sleep 0.05; done
  ln -sfn "$(readlink -f "$work/a")" "$prefix/dosdevices/com9"
  (sleep 3; kill "$pair" 2>/dev/null) &
  local start=$SECONDS
  timeout 60 "$@" >/dev/null 2>"$work/err"
  echo "status $? after $((SECONDS - start)) s"
  wait "$pair" 2>/dev/null
  pair=
  rm -f "$work/a" "$work/b"
}

wine_run=$(dirname "$0")/../../scripts/wine-run.sh
"$wine_run" --prefix "$prefix" cmd /c exit >/dev/null 2>&1
result=$(against_pair "$wine_run" --prefix "$prefix" "$win/bin/ledsend.exe" -p COM9 \
  -m "$work/model.ini" --demo 0)
# The Wine server reports the hang-up of its controlling terminal on standard error: left out.
grep -a -v '^0x\|^    ' "$work/err" >"$work/winerr"
echo "Windows: $result"; cat "$work/winerr"
[[ $result == "status 1 after "[3-9]" s" ]] || { echo "ledsend.exe did not end with the error"; exit 1; }
grep -q '^error: WriteFile function failed (win error code: [0-9]*)$' "$work/winerr" &&
  grep -q 'Device disconnected\.' "$work/winerr" || { echo "unclear error"; exit 1; }

if [[ -x $linux/bin/ledsend ]]; then
  result=$(against_pair "$linux/bin/ledsend" -p "$work/a" -m "$work/model.ini" --demo 0)
  echo "Linux: $result"; cat "$work/err"
  [[ $result == "status 1 after "[3-9]" s" ]] && grep -q 'Device disconnected\.' "$work/err" ||
    { echo "the Linux ledsend ended otherwise"; exit 1; }
fi
echo "removed device reported on both"
