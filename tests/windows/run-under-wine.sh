#!/usr/bin/env bash
# Runs the Windows test suites under wine64 in a prefix of their own.
# Usage: run-under-wine.sh MINGW64_BUILD_DIR TAVRIN_EMU
#   windows_tests         the Win32 backend against what Wine serves
#   windows_serial_tests  the Win32 serial path against tavrin-emu, on COM5 of
#                         the prefix mapped to the emulator's pseudo-terminal
set -euo pipefail
build=$(cd "$1" && pwd)
emu=$2
wine=/usr/lib/wine/wine64
export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
emu_pid=""
cleanup() {
  [ -n "$emu_pid" ] && kill "$emu_pid" 2>/dev/null
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix $WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w
fi

# run_suite EXE: runs one suite, dropping Wine's harmless rundll32 complaint.
run_suite() {
  local status=0
  (cd "$build/tests/windows" && "$wine" "$1" --gtest_color=no 2>&1) | grep -v 'syswow64\\rundll32.exe' || true
  status=${PIPESTATUS[0]}
  return "$status"
}

status=0
run_suite windows_tests.exe || status=1

# Serial: the emulator on a pseudo-terminal as COM5 (listed in the registry's
# serial map through Wine's port table), d: holding the test configuration.
"$emu" > "$work/emu.out" 2> "$work/emu.err" &
emu_pid=$!
for _ in $(seq 50); do [ -s "$work/emu.out" ] && break; sleep 0.1; done
pty=$(head -n 1 "$work/emu.out")
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -w
"$wine" reg add 'HKLM\Software\Wine\Ports' /v COM5 /d "$pty" /f >/dev/null 2>&1
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -w
mkdir "$work/d"
printf '[comm]\r\nuse=1\r\nport=5\r\nbaud=115200\r\n' > "$work/d/dunmarcommtest.ini"
ln -sfn "$work/d" "$WINEPREFIX/dosdevices/d:"
run_suite windows_serial_tests.exe || status=1
rm -f "$WINEPREFIX/dosdevices/d:"
kill "$emu_pid"; wait "$emu_pid" 2>/dev/null || true
emu_pid=""
if ! grep -q 'pairing data cleared' "$work/emu.err"; then
  echo "FAILED: tavrin-emu's receiver was not cleared over the Win32 serial path"
  status=1
fi
exit "$status"
