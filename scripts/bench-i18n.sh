#!/usr/bin/env bash
# Runs the catalogue lookup benchmark (bench/i18n_lookup.cpp) against glibc's dgettext.
# glibc translates only under an installed locale: this installs Debian's `locales` when missing
# and generates de_DE.UTF-8, then builds and runs the benchmark. The benchmark itself writes its
# catalogues (.po of 100, 10,000 and 100,000 entries) and compiles them with msgfmt at start.
# Usage: scripts/bench-i18n.sh [BUILD_DIR [benchmark arguments...]]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
sudo=""
[[ $(id -u) -eq 0 ]] || sudo=sudo

if ! command -v localedef >/dev/null || ! command -v msgfmt >/dev/null; then
  $sudo apt-get update
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y locales gettext
fi
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo localedef -i de_DE -c -f UTF-8 de_DE.UTF-8
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLEDTEST_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench_i18n_lookup
"$build/bench/bench_i18n_lookup" "$@"
