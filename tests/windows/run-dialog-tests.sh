#!/usr/bin/env bash
# Runs Veltrix.exe's dialog tests under wine64 with a virtual display (Xvfb),
# Chinese text set up the way Wine needs it (zh_CN.UTF-8, Wine's fonts in the
# prefix, a CJK font linked to Tahoma, Wine drawing its own captions), and the
# dialog framework's own tests. Then the whole path with a click: over HID,
# inside the hidraw test bed with no test configuration (USB mode, Wine's HID
# stack reading tavrin-hid's node), a click clears the receiver, names the
# paired mouse that is on, or says the device is no receiver; and over COM5 mapped to tavrin-emu's
# pseudo-terminal (serial mode). The screenshots are checked for the blue
# success mark and its height. All of it in Chinese (the system's texts), then
# the dialog, the clicks on the bed and the measure of its texts again in
# English (LANG=en_US.UTF-8, the dialog following the UI language).
# Usage: run-dialog-tests.sh MINGW64_BUILD_DIR TAVRIN_EMU TAVRIN_HID
set -euo pipefail
build=$(cd "$1" && pwd)
emu=$(realpath "$2")
server=$(realpath "$3")
bed="$(realpath "$(dirname "$0")/../hidraw")/hidbed.py"
export LANG=zh_CN.UTF-8
work=$(mktemp -d)
source "$(dirname "$0")/wine-common.sh"
source "$(dirname "$0")/dialog_clicks.sh"
trap 'cleanup_wine; [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null; rm -rf "$work"' EXIT

use_prefix x86_64-gui show_chinese_text read_hidraw without_udevd || exit 1

start_display

program=$(windows_path "$build/app/win32/Veltrix.exe")
tests="$build/tests/windows/dialog_tests.exe"
status=0
show() { grep -v 'syswow64\\rundll32.exe' "$1" || true; }

VELTRIX_EXE="$program" "$wine" "$tests" --gtest_filter='Dialog.*' --gtest_color=no > "$work/dialog.log" 2>&1 || status=1
show "$work/dialog.log"
"$wine" "$build/tests/windows/dialog_framework_tests.exe" --gtest_color=no > "$work/framework.log" 2>&1 || status=1
show "$work/framework.log"

# in_bed DEVICE COMMAND: COMMAND inside a hidraw test bed with the one device,
# with the prefix's wineserver started inside, once Wine's HID stack lists it.
in_bed() {
  local ready="'$wine' '$build/tests/windows/windows_hid_tests.exe' --gtest_filter='WineHidBedReady.*' > /dev/null"
  "$bed" --server "$server" --dev-links --device "$1" -- sh -c \
    "/usr/lib/wine/wineserver -p && $ready && $2; rc=\$?; /usr/lib/wine/wineserver -k; exit \$rc"
}
bed_receiver() { in_bed "node=3 usb=91-3" "$1"; }
bed_mouse_on() { in_bed "node=3 usb=91-3 args='--mouse-on'" "$1"; }
bed_not_a_receiver() { in_bed "node=3 usb=91-3 args='--kind 1'" "$1"; }

# Over HID on the bed, in USB mode.
restart_wineserver
click_run 'Clear.*' "$build/veltrix-dialog.png" bed_receiver
grep -q 'fuse3/hidraw: .*pairing data cleared' "$work/click.err" ||
  { echo "FAILED: a click did not clear the receiver on the hidraw test bed"; status=1; }
click_run 'Refusal.*' "$work/unused.png" bed_mouse_on
grep -q 'fuse3/hidraw: .*pairing data present' "$work/click.err" ||
  { echo "FAILED: the receiver with its mouse on was changed"; status=1; }
click_run 'NotAReceiver.*' "$work/unused.png" bed_not_a_receiver
grep -q 'fuse3/hidraw: .*pairing data present' "$work/click.err" ||
  { echo "FAILED: the device that is no receiver was changed"; status=1; }

# Over COM5 in serial mode.
start_emulator_as_com5 "$emu"
click_run 'Clear.*' "$build/veltrix-dialog-serial.png" plain
stop_emulator "a click in the dialog" || status=1

# In English. The prefix's language is Wine's LANG at each start.
echo "== the dialog in English"
export LANG=en_US.UTF-8 DIALOG_LANGUAGE=en
restart_wineserver
VELTRIX_EXE="$program" "$wine" "$tests" --gtest_filter='Dialog.*' --gtest_color=no > "$work/dialog.log" 2>&1 || status=1
show "$work/dialog.log"
VELTRIX_EXE="$program" "$wine" "$build/tests/windows/dialog_text_fit_tests.exe" --gtest_color=no > "$work/fit.log" 2>&1 ||
  status=1
show "$work/fit.log"
# The beds' wineservers start inside the beds.
restart_wineserver
mark_min_height=20
click_run 'Clear.*' "$build/veltrix-dialog-en.png" bed_receiver
grep -q 'fuse3/hidraw: .*pairing data cleared' "$work/click.err" ||
  { echo "FAILED: a click in English did not clear the receiver on the hidraw test bed"; status=1; }
click_run 'Refusal.*' "$work/unused.png" bed_mouse_on
click_run 'NotAReceiver.*' "$work/unused.png" bed_not_a_receiver
exit "$status"
