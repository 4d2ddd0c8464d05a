# Sourced by the scripts that run ledsend.exe under Wine against the Linux build's ledsim through
# a Wine COM port. Before sourcing: win (the Windows build), linux (the Linux build) and com (the
# port's name in the prefix's dosdevices, such as com5). It sets ledsim, work (a scratch folder),
# prefix and sim (ledsim's process, empty when none runs), gives XDG_RUNTIME_DIR a folder in work
# (ledsim publishes its port there), defines run (a program under Wine in the prefix), starts the
# Wine server, and at exit ends ledsim and removes the port's link and work. Without a Linux ledsim
# the script is skipped.
ledsim=$linux/bin/ledsim
[[ -x $ledsim ]] || { echo "SKIP: no Linux ledsim in $linux"; exit 0; }
work=$(mktemp -d)
sim=
prefix=$win/wineprefix
cleanup() {
  [[ -n $sim ]] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
  rm -f "$prefix/dosdevices/$com"
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
run() { "$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine-run.sh" --prefix "$prefix" "$@"; }
# Creates the prefix on first use and starts the Wine server, whose stderr takes its report of the
# SIGHUP it gets when ledsim closes the pseudo-terminal (Wine makes it its controlling terminal).
run cmd /c exit >/dev/null 2>&1
