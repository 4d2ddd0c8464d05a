#!/usr/bin/env bash
# The window (app/window/, main.cpp) must build with a Windows Qt: it includes no POSIX or Linux
# system header; the system is reached through the layers below it.
# Usage: window_portable.sh WINDOWS_BUILD LINUX_BUILD SOURCE_DIR
set -euo pipefail
src=$3
headers='unistd|fcntl|sys/[a-z_]+|poll|termios|dirent|pwd|grp|signal|pthread|dlfcn|libudev|linux/[a-z_]+|glob|spawn'
if grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($headers)\.h>" \
     "$src"/app/window/*.cpp "$src"/app/window/*.h "$src"/main.cpp; then
  echo "the window includes POSIX headers (above)"
  exit 1
fi
echo "app/window and main.cpp include no POSIX header"
