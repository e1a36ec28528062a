#!/usr/bin/env bash
# Runs Veltrix.exe's dialog tests under wine64 with a virtual display (Xvfb),
# Chinese text set up the way Wine needs it (zh_CN.UTF-8, Wine's fonts in the
# prefix, a CJK font linked to Tahoma, Wine drawing its own captions). Then clears tavrin-emu's receiver with a click, over COM5 mapped
# to the emulator's pseudo-terminal, and checks the screenshot for the blue
# success mark.
# Usage: run-dialog-tests.sh MINGW64_BUILD_DIR TAVRIN_EMU
set -euo pipefail
build=$(cd "$1" && pwd)
emu=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
export WINEPREFIX="$build/wine-gui-prefix"
export LANG=zh_CN.UTF-8
work=$(mktemp -d)
source "$(dirname "$0")/wine-common.sh"
xvfb_pid=""
trap 'cleanup_wine; [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT

if create_prefix; then
  ln -sf /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink'
  for face in Tahoma 'Tahoma Bold'; do
    "$wine" reg add "$link" /v "$face" /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1
  done
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
  restart_wineserver
fi

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

program="Z:$(echo "$build/app/win32/Veltrix.exe" | tr / '\\')"
tests="$build/tests/windows/dialog_tests.exe"
status=0
VELTRIX_EXE="$program" "$wine" "$tests" --gtest_filter='Dialog.*' --gtest_color=no > "$work/dialog.log" 2>&1 || status=1
grep -v 'syswow64\\rundll32.exe' "$work/dialog.log" || true

# The whole path: a click in the dialog clears tavrin-emu's receiver.
start_emulator_as_com5 "$emu"
(cd "$work" && VELTRIX_EXE="$program" "$wine" "$tests" --gtest_filter='Clear.*' --gtest_color=no > "$work/clear.log" 2>&1; echo $? > "$work/clear.status") &
for _ in $(seq 600); do [ -e "$work/screenshot.wanted" ] || [ -e "$work/clear.status" ] && break; sleep 0.1; done
if [ -e "$work/screenshot.wanted" ]; then
  import -window root "$work/shot.png"
  convert "$work/shot.png" -trim +repage "$build/veltrix-dialog.png"
  blue=$(convert "$work/shot.png" txt:- | grep -c '#0000FF' || true)
  if [ "$blue" -lt 20 ]; then
    echo "FAILED: the success mark shows no pure blue ($blue pixels)"
    status=1
  else
    echo "The success mark is pure blue ($blue pixels); screenshot in $build/veltrix-dialog.png"
  fi
  touch "$work/screenshot.taken"
fi
for _ in $(seq 600); do [ -e "$work/clear.status" ] && break; sleep 0.1; done
grep -v 'syswow64\\rundll32.exe' "$work/clear.log" || true
[ "$(cat "$work/clear.status" 2>/dev/null)" = 0 ] || status=1
stop_emulator "a click in the dialog" || status=1
exit "$status"
