#!/usr/bin/env bash
# Installs the Debian packages that building, running or testing needs, when any is missing.
# Usage: scripts/install-deps.sh run|test|screenshots|win
set -euo pipefail

# ledsim reads its sign's 16-dot bitmap font (xfonts-wqy) with FreeType (libfreetype-dev).
common=(build-essential cmake ninja-build pkg-config gettext qt6-base-dev libgl-dev libudev-dev
        libfreetype-dev xfonts-wqy)
case "${1:-test}" in
  run)  wanted=("${common[@]}" fonts-wqy-microhei) ;;  # a Chinese font for the GBK sample rows
  # The window tests measure Chinese captions in a Chinese font, as the package's users see them;
  # ledsim's window test draws Chinese text in its dots; the first-run test runs the run command
  # on a virtual X server and clicks with xdotool. ser2net stands for a serial device server in
  # the tests and benchmarks of network ports.
  test) wanted=("${common[@]}" libgtest-dev libgmock-dev libbenchmark-dev python3-serial socat
                ser2net fonts-wqy-microhei xvfb xauth xdotool) ;;
  # scripts/screenshots.sh: a virtual X server, ImageMagick's import and the clicks of xdotool.
  screenshots) wanted=(fonts-wqy-microhei xfonts-wqy xvfb xauth imagemagick xdotool) ;;
  # The Windows build: MinGW-w64 with the posix thread model, GoogleTest's sources to cross-build,
  # and Wine to run the tests.
  win)  wanted=(cmake ninja-build gettext g++-mingw-w64-x86-64-posix googletest wine wine64) ;;
  *)    echo "usage: $0 run|test|screenshots|win" >&2; exit 2 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "Need root or sudo to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
