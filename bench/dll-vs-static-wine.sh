#!/usr/bin/env bash
# The chip-command benchmark (bench/chip_command_timing.c) through veltrix.dll
# beside the same program with the library's code linked in, under Wine on
# one emulated receiver of the hidraw test bed, in interleaved rounds (DLL,
# static, DLL, ...). Prints the median of each figure and the ratio DLL /
# static: a chip command (the whole round trip through Wine's HID stack) and
# one frame-parser call (the cost of a call itself). Also the DLL's size and
# imports. As root; not run by the test command; needs the x86_64 build with
# its SDK zip (cmake --build --preset mingw64 --target sdk-zip).
# Usage: dll-vs-static-wine.sh MINGW64_BUILD_DIR TAVRIN_HID [ROUNDS]
set -euo pipefail
build=$(cd "$1" && pwd)
server=$(realpath "$2")
rounds=${3:-9}
here="$(realpath "$(dirname "$0")")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/../tests/windows/wine-common.sh"
use_prefix x86_64-hid read_hidraw without_udevd

zip=$(ls "$build"/Veltrix-SDK-*-win64.zip)
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$work"
sdk="$work/$(basename "$zip" .zip)"
cc=x86_64-w64-mingw32-gcc-posix
cxx=x86_64-w64-mingw32-g++-posix
$cc -O2 -Wall -I"$sdk/include" "$here/chip_command_timing.c" -L"$sdk/lib" -lveltrix -o "$work/through_dll.exe"
cp "$sdk/bin/veltrix.dll" "$work/"
$cc -O2 -Wall -DVELTRIX_STATIC -I"$sdk/include" -c "$here/chip_command_timing.c" -o "$work/timing.o"
$cxx -static "$work/timing.o" "$build/lib/libveltrix.a" -lhid -lsetupapi -lcfgmgr32 -luser32 -o "$work/linked_in.exe"

# shellcheck disable=SC2016
"$here/../tests/hidraw/hidbed.py" --server "$server" --dev-links --device "node=3 usb=91-2" -- sh -c '
  /usr/lib/wine/wineserver -p
  for i in $(seq "$2"); do
    "$0" "$1/through_dll.exe" 200 | sed "s/^/dll /"
    "$0" "$1/linked_in.exe" 200 | sed "s/^/static /"
  done
  /usr/lib/wine/wineserver -k' "$wine" "$work" "$rounds" | tr -d '\r' > "$work/times" 2> "$work/bed.log" ||
  { cat "$work/bed.log" >&2; exit 1; }
median() { grep "^$1 $2 " "$work/times" | cut -d' ' -f3 | sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
for figure in chip parser; do
  dll=$(median dll $figure)
  static=$(median static $figure)
  awk -v f=$figure -v d="$dll" -v s="$static" -v r="$rounds" \
    'BEGIN {printf "%-6s through the DLL %.0f ns, linked in %.0f ns: %.3f (median of %d rounds)\n", f, d, s, d / s, r}'
done
echo "veltrix.dll: $(stat -c %s "$sdk/bin/veltrix.dll") bytes; imports:" \
  "$(x86_64-w64-mingw32-objdump -p "$sdk/bin/veltrix.dll" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')"
