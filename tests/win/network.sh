#!/usr/bin/env bash
# The Windows build's ledsend.exe through a network port: ledsim (the Linux build) on its
# pseudo-terminal at 9600 8N1, Debian's ser2net in front of it on a free loopback port speaking
# RFC 2217, and ledsend.exe under Wine sending to rfc2217://127.0.0.1:PORT at 19200 and then at
# 9600, a frame full of 0xFF among them. ledsim's frame lines must show exactly the bytes sent, the
# second frame at least the pause after the first, and the speed set through RFC 2217 reaching
# the line (ledsim reports the 19200 sender). A port nothing listens on fails with status 3.
# Usage: network.sh WINDOWS_BUILD LINUX_BUILD SOURCE_DIR
set -euo pipefail
win=$1 linux=$2
ledsim=$linux/bin/ledsim
[[ -x $ledsim ]] || { echo "SKIP: no Linux ledsim in $linux"; exit 0; }
ser2net=$(command -v ser2net || echo /usr/sbin/ser2net)
[[ -x $ser2net ]] || { echo "SKIP: no ser2net"; exit 0; }
work=$(mktemp -d)
sim= server=
prefix=$win/wineprefix
cleanup() {
  for pid in $server $sim; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$ledsim" --headless --sign --baud 9600 --name winnet >"$work/frames" 2>"$work/simerr" &
sim=$!
link=$XDG_RUNTIME_DIR/ledtest/ports/winnet
for _ in $(seq 100); do [[ -L $link ]] && break; sleep 0.05; done
[[ -L $link ]] || { echo "ledsim published no port"; cat "$work/simerr"; exit 1; }

# A free loopback port: one that Python's bind to port 0 gets.
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$work/ser2net.yaml" <<YAML
connection: &winnet
  accepter: telnet(rfc2217),tcp,127.0.0.1,$port
  connector: serialdev,$(readlink -f "$link"),9600n81,local
YAML
"$ser2net" -n -d -c "$work/ser2net.yaml" >"$work/s2n.out" 2>"$work/s2n.err" &
server=$!
hexport=$(printf '%04X' "$port")
for _ in $(seq 100); do
  grep -q "0100007F:$hexport 00000000:0000 0A" /proc/net/tcp && break
  sleep 0.05
done

run() { "$(dirname "$0")/../../scripts/wine-run.sh" --prefix "$prefix" "$@"; }
run cmd /c exit >/dev/null 2>&1
send() { # speed, command
  local status=0
  run "$win/bin/ledsend.exe" -p "rfc2217://127.0.0.1:$port" -b "$1" -m "$win/bin/sign4.ini" \
    "$2" >"$work/out" 2>"$work/err" || status=$?
  [[ $status -eq 0 ]] || { echo "ledsend.exe ($1) ended with $status"; cat "$work/err"; exit 1; }
  sleep 0.3  # ser2net frees the line after the connection ends
}
send 19200 "65"
send 9600 "27,81,65,'AB',13,SLEEP(400),255,255,255,255,255,255,255,255"

# A port nothing listens on: the open fails with the port error and status 3.
status=0
run "$win/bin/ledsend.exe" -p "rfc2217://127.0.0.1:1" -b 9600 -m "$win/bin/sign4.ini" "65" \
  >"$work/out" 2>"$work/err" || status=$?
[[ $status -eq 3 ]] || { echo "refused port: status $status"; cat "$work/err"; exit 1; }
grep -q 'Unable to open com port' "$work/err" || { echo "no port error:"; cat "$work/err"; exit 1; }

sleep 0.2
kill "$sim"
wait "$sim" || true
sim=
cat "$work/frames"
frames=$(grep '^#' "$work/frames")
[[ $(wc -l <<<"$frames") -eq 3 ]] || { echo "expected 3 frames"; exit 1; }
first=$(sed -n '1p' <<<"$frames") second=$(sed -n '2p' <<<"$frames") third=$(sed -n '3p' <<<"$frames")
grep -q 'hex=41 ' <<<"$first " || { echo "first frame wrong: $first"; exit 1; }
grep -q 'sender 19200 8N1, sign 9600 8N1' "$work/frames" || { echo "19200 did not reach the line"; exit 1; }
grep -q 'hex=1b 51 41 41 42 0d ' <<<"$second " || { echo "second frame wrong: $second"; exit 1; }
grep -q 'hex=ff ff ff ff ff ff ff ff ' <<<"$third " || { echo "third frame wrong: $third"; exit 1; }
gap=$(sed -n 's/.* gap=\([0-9.]*\).*/\1/p' <<<"$third")
awk -v g="$gap" 'BEGIN { exit !(g >= 390) }' || { echo "pause too short: gap=$gap ms"; exit 1; }
echo "network send ok: 0xFF frame $gap ms after the one before"
