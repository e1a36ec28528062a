#!/usr/bin/env bash
# Reads the export table of Veltrix.exe in both builds (every function other
# programs call, by undecorated name), what both programs import (Windows' own
# DLLs alone: a user has no MinGW run-time), veltrix-cli.exe's console
# subsystem, and the icon drawn for them (13 images). veltrix.dll in both
# builds: its export table is exactly the names the Linux library exports
# (so a function added to one and not the other fails here), and its .def
# file's; it imports Windows' own DLLs alone; its version resource.
# Usage: check-binaries.sh MINGW64_BUILD_DIR MINGW32_BUILD_DIR NATIVE_BUILD_DIR
set -u
passed=0
failed=0
check() {
  if eval "$2"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $1"; fi
}

# exported_names ARCH FILE: the names FILE exports, sorted.
exported_names() {
  "$1-w64-mingw32-objdump" -p "$2" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | awk '/\[/{print $NF}' |
    grep -v Table | sort
}
# foreign_imports ARCH FILE OWN: the DLLs FILE imports that are not among OWN
# (lower-case names, separated by \|).
foreign_imports() {
  "$1-w64-mingw32-objdump" -p "$2" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | grep -vx "$3"
}

names="PORT_GetPortHandle PORT_Open PORT_Close PORT_txd PORT_rxd PORT_rxdAndRxd PORT_getState
PORT_GetSoftVersion PORT_GetLastError PORT_GetusbPortDevNameEx PORT_GetusbPortDevName
PORT_GetusbPortDevNameA pkgRxdFormate pkgAtRxdFormate pkgRxdHidBootFormate"
for build in "$1:x86_64" "$2:i686"; do
  dir=${build%%:*}
  arch=${build##*:}
  exports=$(exported_names "$arch" "$dir/app/win32/Veltrix.exe")
  check "$arch exports exactly the 15 names" "[ \"\$exports\" = \"\$(echo \$names | tr ' ' '\n' | sort)\" ]"
  check "$arch is a GUI program" "$arch-w64-mingw32-objdump -p '$dir/app/win32/Veltrix.exe' | grep -q 'Windows GUI'"
  check "$arch veltrix-cli.exe is a console program" \
    "$arch-w64-mingw32-objdump -p '$dir/app/cli/veltrix-cli.exe' | grep -q 'Windows CUI'"
  for program in app/win32/Veltrix.exe app/cli/veltrix-cli.exe; do
    foreign=$(foreign_imports "$arch" "$dir/$program" \
      'advapi32.dll\|comctl32.dll\|gdi32.dll\|hid.dll\|kernel32.dll\|msvcrt.dll\|setupapi.dll\|user32.dll')
    check "$arch $program imports Windows' own DLLs alone (not: $(echo $foreign))" "[ -z \"\$foreign\" ]"
  done
done

# veltrix.dll against libveltrix.so.1's dynamic symbols (defined, global).
linux_names=$(nm -D --defined-only "$3/lib/libveltrix.so.1" | awk '$2 ~ /^[TDBRVW]$/ {sub(/@.*/, "", $3); print $3}' |
  grep -v '^VELTRIX_' | sort)
check "libveltrix.so.1 exports functions" "[ \$(echo \"\$linux_names\" | wc -w) -gt 30 ]"
for build in "$1:x86_64:pei-x86-64" "$2:i686:pei-i386"; do
  IFS=: read -r dir arch format <<< "$build"
  dll="$dir/lib/veltrix.dll"
  dll_names=$(exported_names "$arch" "$dll")
  extra=$(comm -23 <(echo "$dll_names") <(echo "$linux_names") | tr '\n' ' ')
  missing=$(comm -13 <(echo "$dll_names") <(echo "$linux_names") | tr '\n' ' ')
  check "$arch veltrix.dll exports what libveltrix.so.1 does (more: $extra; missing: $missing)" \
    "[ \"\$dll_names\" = \"\$linux_names\" ]"
  def_names=$(sed -n '/^EXPORTS/,$p' "$dir/lib/veltrix.def" | tail -n +2 | awk '{print $1}' | sort)
  check "$arch veltrix.def lists the same names" "[ \"\$def_names\" = \"\$linux_names\" ]"
  check "$arch veltrix.dll is a DLL of its kind ($format)" "$arch-w64-mingw32-objdump -f '$dll' | grep -q 'file format $format' &&
    $arch-w64-mingw32-objdump -p '$dll' | grep -A12 '^Characteristics' | grep -qw DLL"
  foreign=$(foreign_imports "$arch" "$dll" \
    'advapi32.dll\|cfgmgr32.dll\|hid.dll\|kernel32.dll\|msvcrt.dll\|setupapi.dll\|user32.dll')
  check "$arch veltrix.dll imports Windows' own DLLs alone (not: $(echo $foreign))" "[ -z \"\$foreign\" ]"
  check "$arch veltrix.dll's version resource says 1.0.0.3 and what it is" "python3 - '$dll' <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
at = data.find(struct.pack('<I', 0xFEEF04BD))
ms, ls = struct.unpack_from('<II', data, at + 8)
text = 'Veltrix SDK: Tavrin USB wireless receivers'.encode('utf-16-le')
sys.exit(0 if at > 0 and (ms, ls) == (1 << 16, 3) and text in data and '1.0.0.3'.encode('utf-16-le') in data else 1)
PY"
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
