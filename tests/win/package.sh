#!/usr/bin/env bash
# The Windows package: cpack makes the .zip, it is unpacked into a fresh folder, and ledsend.exe
# from there finds its models beside itself and sends a dry run under Wine; the zip holds no DLL
# (the runtime is linked in) and the catalogues are there.
# Usage: package.sh WINDOWS_BUILD LINUX_BUILD SOURCE_DIR
set -euo pipefail
win=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$win" && cpack -G ZIP -B "$work/out" >/dev/null)
zip=$(ls "$work"/out/*.zip)
mkdir "$work/unpacked"
cmake -E chdir "$work/unpacked" cmake -E tar xf "$zip"
folder=$(ls -d "$work"/unpacked/*/)
ls -R "$folder"
[[ -f $folder/ledsend.exe ]] || { echo "no ledsend.exe in the package"; exit 1; }
[[ -f $folder/sign4.ini && -f $folder/locale/zh_CN/LC_MESSAGES/default.mo ]] ||
  { echo "models or catalogues missing"; exit 1; }
if find "$folder" -iname '*.dll' | grep -q .; then echo "the package holds DLLs"; exit 1; fi
out=$("$(dirname "$0")/../../scripts/wine-run.sh" --prefix "$win/wineprefix" \
      "$folder/ledsend.exe" --dry-run -m sign4.ini -1 AB)
echo "$out"
grep -q '^write: 1b 51 41 41 42 ' <<<"$out" || { echo "unexpected dry run"; exit 1; }
