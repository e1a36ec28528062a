#!/usr/bin/env bash
# Reads the export table of Veltrix.exe in both builds (every function other
# programs call, by undecorated name), what both programs import (Windows' own
# DLLs alone: a user has no MinGW run-time), veltrix-cli.exe's console
# subsystem, and the icon drawn for them (13 images).
# Usage: check-binaries.sh MINGW64_BUILD_DIR MINGW32_BUILD_DIR
set -u
passed=0
failed=0
check() {
  if eval "$2"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; fi
}

names="PORT_GetPortHandle PORT_Open PORT_Close PORT_txd PORT_rxd PORT_rxdAndRxd PORT_getState
PORT_GetSoftVersion PORT_GetLastError PORT_GetusbPortDevNameEx PORT_GetusbPortDevName
PORT_GetusbPortDevNameA pkgRxdFormate pkgAtRxdFormate pkgRxdHidBootFormate"
for build in "$1:x86_64" "$2:i686"; do
  dir=${build%%:*}
  arch=${build##*:}
  exports=$("$arch-w64-mingw32-objdump" -p "$dir/app/win32/Veltrix.exe" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/\[/{print $NF}' | grep -v Table | sort)
  check "$arch exports exactly the 15 names" "[ \"\$exports\" = \"\$(echo \$names | tr ' ' '\n' | sort)\" ]"
  check "$arch is a GUI program" "$arch-w64-mingw32-objdump -p '$dir/app/win32/Veltrix.exe' | grep -q 'Windows GUI'"
  check "$arch veltrix-cli.exe is a console program" \
    "$arch-w64-mingw32-objdump -p '$dir/app/cli/veltrix-cli.exe' | grep -q 'Windows CUI'"
  for program in app/win32/Veltrix.exe app/cli/veltrix-cli.exe; do
    foreign=$("$arch-w64-mingw32-objdump" -p "$dir/$program" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' |
      grep -vx 'advapi32.dll\|comctl32.dll\|gdi32.dll\|hid.dll\|kernel32.dll\|msvcrt.dll\|setupapi.dll\|user32.dll')
    check "$arch $program imports Windows' own DLLs alone (not: $(echo $foreign))" "[ -z \"\$foreign\" ]"
  done
done

# The icon: 16, 24, 32, 48 at 4, 8 and 32 bits per pixel, and 256 at 32.
entries=$(python3 - "$1/app/win32/res/veltrix.ico" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
_, kind, count = struct.unpack_from('<HHH', data)
for i in range(count):
    w, h, _, _, _, bpp, _, _ = struct.unpack_from('<BBBBHHII', data, 6 + 16 * i)
    print(f"{w or 256}x{h or 256}@{bpp}")
PY
)
want="16x16@4 24x24@4 32x32@4 48x48@4 16x16@8 24x24@8 32x32@8 48x48@8 16x16@32 24x24@32 32x32@32 48x48@32 256x256@32"
check "the icon has its 13 images" "[ \"\$(echo \$entries)\" = \"\$want\" ]"

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
