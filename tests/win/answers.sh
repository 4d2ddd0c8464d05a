#!/usr/bin/env bash
# ledsend.exe hears the display's answers under Wine: ledsim (the Linux build) on framed4.ini
# publishes a pseudo-terminal, Wine's COM10 is linked to it, and ledsend.exe sends to COM10 and
# awaits each answer by the model's [Reply]. A pseudo-terminal has no modem lines, so the event
# wait of the Win32 backend cannot use WaitCommEvent there and looks for the received bytes itself
# (serial/platform_win32.cpp). Each case: the exit status (0 every write ACKed, 4 NAK, 5 no answer,
# 1 the display went away), standard error, and the frames ledsim received (a refused or unanswered
# write ends the command there). Prints the wall time of the ACKed "Send Content" (not asserted).
# Usage: answers.sh WINDOWS_BUILD LINUX_BUILD SOURCE_DIR
set -uo pipefail
win=$1 linux=$2 com=com10
source "$(dirname "$0")/wineledsim.sh"

# Starts ledsim with the arguments given and links COM10 to its pseudo-terminal.
start_sign() {
  rm -rf "$XDG_RUNTIME_DIR/ledtest"
  "$ledsim" --headless --name sign --model "$linux/bin/framed4.ini" "$@" >"$work/frames" \
    2>"$work/simerr" &
  sim=$!
  local link=$XDG_RUNTIME_DIR/ledtest/ports/sign
  for _ in $(seq 100); do [[ -L $link ]] && break; sleep 0.05; done
  [[ -L $link ]] || { echo "ledsim published no port"; cat "$work/simerr"; exit 1; }
  ln -sfn "$(readlink -f "$link")" "$prefix/dosdevices/com10"
}
# Ends ledsim (once the idle gap has ended its last frame) and prints how many frames it received.
stop_sign() {
  sleep 0.05
  kill "$sim" 2>/dev/null
  wait "$sim" 2>/dev/null
  sim=
  grep -c '^#' "$work/frames"
}
send() {
  run "$win/bin/ledsend.exe" -p COM10 -b 9600 -m "$win/bin/framed4.ini" "$@" >"$work/out" \
    2>"$work/err"
}

failed=0
# check NAME STATUS FRAMES ERROR_REGEX SIGN_ARGUMENTS... -- LEDSEND_ARGUMENTS...: one case; the
# regular expression is for the whole of standard error.
check() {
  local name=$1 want=$2 frames=$3 err=$4
  shift 4
  local sign=()
  while [[ $1 != -- ]]; do sign+=("$1"); shift; done
  shift
  start_sign "${sign[@]}"
  local start status=0
  start=$(date +%s%N)
  send "$@" || status=$?
  local ms=$((($(date +%s%N) - start) / 1000000))
  local got
  got=$(stop_sign)
  local text
  text=$(grep -av '^0x\|^    ' "$work/err")  # without the Wine server's report of the SIGHUP
  if [[ $status -ne $want || ! $text =~ ^($err)$ || $got -ne $frames ]]; then
    echo "FAIL $name: status $status (want $want), $got frames (want $frames), stderr:"
    printf '%s\n' "$text"
    cat "$work/frames"
    failed=1
  else
    echo "ok   $name: status $status, $got frames, ${ms} ms"
  fi
}

ms='[0-9]+ ms'
check "every write ACKed" 0 4 '' -- --
check "a NAK" 4 1 "ledsend: write 1 of 'Send Content': Answer: NAK in $ms" --reply nak --
check "no answer" 5 1 "ledsend: write 1 of custom command 'Clear': No answer in 200 ms" \
  --reply never -- --timeout 200 -c Clear
check "an answer late by 150 ms" 0 1 '' --reply-delay 150 -- -c Clear
# The sign's status frame: every byte of a longer answer is read, in order.
check "the status frame" 0 1 '.*
read: 02 01 03 00 53 0f 04 b1 e8 03
.*' -- -v -c "Status query"
# The display goes away while its answer is awaited: the send ends as a lost write does, with the
# system's words for a device no longer there.
start_sign --reply never
(
  for _ in $(seq 200); do grep -q '^#' "$work/frames" && break; sleep 0.05; done
  kill "$sim"
) &
status=0
send --timeout 2500 -c Clear || status=$?
wait
sim=
text=$(grep -av '^0x\|^    ' "$work/err")
if [[ $status -eq 1 ]] && grep -qx 'error: WriteFile function failed (win error code: 1167)' \
  <<<"$text" && grep -q 'Device disconnected\.' <<<"$text"; then
  echo "ok   the display goes away: status 1"
else
  echo "FAIL the display goes away: status $status, stderr:"
  printf '%s\n' "$text"
  failed=1
fi

# The wall time of one ACKed "Send Content" (four frames, each answered), Wine's start included.
start_sign
start=$(date +%s%N)
send
echo "ledsend.exe Send Content, four ACKed frames: $((($(date +%s%N) - start) / 1000000)) ms"
stop_sign >/dev/null
exit $failed
