#!/usr/bin/env bash
# Runs the Windows test suite under wine64 in a prefix of its own.
# Usage: run-under-wine.sh BUILD_DIR   (the mingw64 build directory)
set -euo pipefail
build=$(cd "$1" && pwd)
wine=/usr/lib/wine/wine64
export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix $WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w
fi

cd "$build/tests/windows"
status=0
"$wine" windows_tests.exe --gtest_color=no 2>&1 | grep -v 'syswow64\\rundll32.exe' || status=$?
# grep's own status does not matter; the suite's does.
status=${PIPESTATUS[0]}
/usr/lib/wine/wineserver -k || true
exit "$status"
