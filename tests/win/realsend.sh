#!/usr/bin/env bash
# The real send under Wine: ledsim (the Linux build) publishes a pseudo-terminal, Wine's COM5 is
# linked to it, and ledsend.exe sends a command with a pause to COM5. ledsim's frame lines must show
# exactly the bytes sent, in two frames, the second at least the pause after the first.
# Usage: realsend.sh WINDOWS_BUILD LINUX_BUILD SOURCE_DIR
set -euo pipefail
win=$1 linux=$2 com=com5
source "$(dirname "$0")/wineledsim.sh"
"$ledsim" --headless --count 2 --name winsend >"$work/frames" 2>"$work/simerr" &
sim=$!
link=$XDG_RUNTIME_DIR/ledtest/ports/winsend
for _ in $(seq 100); do [[ -L $link ]] && break; sleep 0.05; done
[[ -L $link ]] || { echo "ledsim published no port"; cat "$work/simerr"; exit 1; }

ln -sfn "$(readlink -f "$link")" "$prefix/dosdevices/com5"

# Two writes with a 400 ms pause between them; the GBK text of a UTF-16 argument.
status=0
run "$win/bin/ledsend.exe" -p COM5 -b 9600 -m "$win/bin/sign4.ini" \
  "27,81,65,'AB',13,SLEEP(400),27,81,66,'中文',13" >"$work/out" 2>"$work/err" || status=$?
[[ $status -eq 0 ]] || { echo "ledsend.exe ended with $status"; cat "$work/err"; exit 1; }
# ledsim ends after its two frames (the second one ends after its idle gap): never wait longer.
for _ in $(seq 100); do kill -0 "$sim" 2>/dev/null || break; sleep 0.05; done
kill "$sim" 2>/dev/null || true
wait "$sim" || true
sim=
cat "$work/frames"
first=$(sed -n '1p' "$work/frames")
second=$(sed -n '2p' "$work/frames")
grep -q 'hex=1b 51 41 41 42 0d ' <<<"$first " || { echo "first frame wrong: $first"; exit 1; }
grep -q 'hex=1b 51 42 d6 d0 ce c4 0d ' <<<"$second " || { echo "second frame wrong: $second"; exit 1; }
gap=$(sed -n 's/.* gap=\([0-9.]*\).*/\1/p' <<<"$second")
awk -v g="$gap" 'BEGIN { exit !(g >= 390) }' || { echo "pause too short: gap=$gap ms"; exit 1; }
echo "real send ok: second frame $gap ms after the first"
