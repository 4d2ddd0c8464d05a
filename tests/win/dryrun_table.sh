#!/usr/bin/env bash
# ledsend.exe under Wine and the Linux ledsend answer every dry run of fixtures/dryrun_table.txt
# alike: the same standard output, standard error and exit status.
# Usage: dryrun_table.sh WINDOWS_BUILD LINUX_BUILD SOURCE_DIR
set -uo pipefail
win=$1 linux=$2 src=$3
[[ -x $linux/bin/ledsend ]] || { echo "SKIP: no Linux ledsend in $linux"; exit 0; }
here=$(dirname "$0")
model=$src/tests/tools/fixtures/panel.ini
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LANG=C.UTF-8  # the same language and terminal encoding for both
unset LC_ALL LC_MESSAGES
failed=0 count=0
while IFS= read -r line; do
  [[ -z $line || $line == \#* ]] && continue
  count=$((count + 1))
  args=()
  while [[ -n $line ]]; do
    part=${line%% | *}
    args+=("${part//MODEL/$model}")
    [[ $line == *" | "* ]] && line=${line#* | } || line=
  done
  "$linux/bin/ledsend" "${args[@]}" >"$work/lo" 2>"$work/le"
  ls=$?
  "$here/../../scripts/wine-run.sh" --prefix "$win/wineprefix" "$win/bin/ledsend.exe" "${args[@]}" \
    >"$work/wo" 2>"$work/we"
  ws=$?
  if [[ $ls != "$ws" ]] || ! cmp -s "$work/lo" "$work/wo" || ! cmp -s "$work/le" "$work/we"; then
    echo "DIFFERENT: ${args[*]}  (status Linux $ls, Windows $ws)"
    diff "$work/lo" "$work/wo"
    diff "$work/le" "$work/we"
    failed=1
  fi
done <"$here/fixtures/dryrun_table.txt"
echo "$count dry runs compared"
exit $failed
