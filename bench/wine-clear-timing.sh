#!/usr/bin/env bash
# A clear by veltrix-cli.exe under Wine beside the dialog's procedure, on the
# same emulated receiver of the hidraw test bed (as root; not run by the test
# command). Prints, each the median of RUNS: the console program's wall time
# for a whole clear (process start to exit, the prefix's wineserver already
# up), its wall time for --version (the start of a Wine process and nothing
# else), and the procedure Veltrix.exe runs on a click (the clear-pairing
# procedure in-process over Wine's HID stack, timed by windows_hid_tests.exe,
# without the dialog's 700 ms pause), with the ratio of the first to the last.
# Usage: wine-clear-timing.sh MINGW64_BUILD_DIR TAVRIN_HID [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd)
server=$(realpath "$2")
runs=${3:-7}
here="$(realpath "$(dirname "$0")")/../tests/windows"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed() { cat "$work/bed.log" >&2; exit 1; }
source "$here/wine-common.sh"
use_prefix x86_64-hid read_hidraw without_udevd
cli="$build/app/cli/veltrix-cli.exe"
tests="$build/tests/windows/windows_hid_tests.exe"
# shellcheck disable=SC2016
"$here/../hidraw/hidbed.py" --server "$server" --dev-links --device "node=3 usb=91-2" -- sh -c '
  /usr/lib/wine/wineserver -p && "$0" "$1" --gtest_filter="WineHidBedReady.*" > /dev/null
  ms() { echo $(( ($(date +%s%N) - $1) / 1000000 )); }
  for i in $(seq "$3"); do
    t=$(date +%s%N); "$0" "$2" > /dev/null 2>&1; echo "clear $(ms $t)"
    t=$(date +%s%N); "$0" "$2" --version > /dev/null 2>&1; echo "version $(ms $t)"
    "$0" "$1" --gtest_filter="WineHidBed.ClearsTheReceiver" | tr -d "\r" | sed -n "s/^whole clear over .*: \([0-9.]*\) ms$/procedure \1/p"
  done
  /usr/lib/wine/wineserver -k' "$wine" "$tests" "$cli" "$runs" > "$work/times" 2> "$work/bed.log" || failed
median() { grep "^$1 " "$work/times" | cut -d' ' -f2 | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
clear=$(median clear)
version=$(median version)
procedure=$(median procedure)
echo "veltrix-cli.exe clear: $clear ms; --version: $version ms; Veltrix.exe's procedure: $procedure ms (median of $runs)"
awk -v c="$clear" -v p="$procedure" 'BEGIN {printf "clear over procedure: %.2f\n", c / p}'
