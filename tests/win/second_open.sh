#!/usr/bin/env bash
# A COM port held by one ledsend.exe is refused to a second one (another process) with the
# sharing error, and the first send goes on undisturbed. Under Wine the port is one end of a socat
# pair of pseudo-terminals, linked as COM8.
# Usage: second_open.sh WINDOWS_BUILD LINUX_BUILD SOURCE_DIR
set -euo pipefail
win=$1
prefix=$win/wineprefix
work=$(mktemp -d)
socat=
first=
cleanup() {
  [[ -n $first ]] && kill "$first" 2>/dev/null
  [[ -n $socat ]] && kill "$socat" 2>/dev/null
  rm -f "$prefix/dosdevices/com8"
  rm -rf "$work"
}
trap cleanup EXIT
run() { "$(dirname "$0")/../../scripts/wine-run.sh" --prefix "$prefix" "$@"; }
run cmd /c exit >/dev/null 2>&1
socat pty,raw,echo=0,link="$work/a" pty,raw,echo=0,link="$work/b" >/dev/null 2>&1 &
socat=$!
for _ in $(seq 100); do [[ -e $work/b ]] && break; sleep 0.05; done
ln -sfn "$(readlink -f "$work/a")" "$prefix/dosdevices/com8"
exec 3<"$work/b"  # the far end, read below

run "$win/bin/ledsend.exe" -p COM8 -m "$win/bin/sign4.ini" "1,SLEEP(3000),2" >"$work/out1" 2>&1 &
first=$!
# The first byte on the far end: the first sender has the port open.
first_byte=$(timeout 20 head -c1 <&3 | od -An -tx1 | tr -d ' ')
[[ $first_byte == 01 ]] || { echo "the first sender wrote nothing"; cat "$work/out1"; exit 1; }
status=0
run "$win/bin/ledsend.exe" -p COM8 -m "$win/bin/sign4.ini" "3" >"$work/out2" 2>&1 || status=$?
cat "$work/out2"
[[ $status -eq 3 ]] || { echo "second sender: status $status, expected 3"; exit 1; }
grep -q '(win error code: 5)' "$work/out2" || { echo "no sharing error in the message"; exit 1; }
wait "$first" || { echo "first sender failed"; cat "$work/out1"; exit 1; }
first=
rest=$(timeout 5 head -c1 <&3 | od -An -tx1 | tr -d ' ')
[[ $rest == 02 ]] || { echo "the first send did not end with its second byte: '$rest'"; exit 1; }
echo "second opener refused, first send complete"
