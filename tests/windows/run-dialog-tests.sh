#!/usr/bin/env bash
# Runs Veltrix.exe's dialog tests under wine64 with a virtual display (Xvfb),
# Chinese text set up as ../shared knowledge says it must be (zh_CN.UTF-8,
# Wine's fonts in the prefix, a CJK font linked to Tahoma, Wine drawing its own
# captions). Then clears tavrin-emu's receiver with a click, over COM5 mapped
# to the emulator's pseudo-terminal, and checks the screenshot for the blue
# success mark.
# Usage: run-dialog-tests.sh MINGW64_BUILD_DIR TAVRIN_EMU
set -euo pipefail
build=$(cd "$1" && pwd)
emu=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
wine=/usr/lib/wine/wine64
export WINEPREFIX="$build/wine-gui-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=zh_CN.UTF-8
work=$(mktemp -d)
xvfb_pid=""
emu_pid=""
cleanup() {
  [ -n "$emu_pid" ] && kill "$emu_pid" 2>/dev/null
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

restart_wineserver() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  /usr/lib/wine/wineserver -w
}

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix $WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w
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
VELTRIX_EXE="$program" "$wine" "$tests" --gtest_filter='Dialog.*' --gtest_color=no 2>&1 \
  | grep -v 'syswow64\\rundll32.exe' || true
[ "${PIPESTATUS[0]}" = 0 ] || status=1

# The whole path: a click in the dialog clears tavrin-emu's receiver.
"$emu" > "$work/emu.out" 2> "$work/emu.err" &
emu_pid=$!
for _ in $(seq 50); do [ -s "$work/emu.out" ] && break; sleep 0.1; done
"$wine" reg add 'HKLM\Software\Wine\Ports' /v COM5 /d "$(head -n 1 "$work/emu.out")" /f >/dev/null 2>&1
restart_wineserver
mkdir "$work/d"
printf '[comm]\r\nuse=1\r\nport=5\r\nbaud=115200\r\n' > "$work/d/dunmarcommtest.ini"
ln -sfn "$work/d" "$WINEPREFIX/dosdevices/d:"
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
rm -f "$WINEPREFIX/dosdevices/d:"
kill "$emu_pid"; wait "$emu_pid" 2>/dev/null || true
emu_pid=""
if ! grep -q 'pairing data cleared' "$work/emu.err"; then
  echo "FAILED: a click in the dialog did not clear tavrin-emu's receiver"
  status=1
fi
exit "$status"
