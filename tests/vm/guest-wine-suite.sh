#!/usr/bin/env bash
# The shipped i686 build under Wine on a real kernel. Runs inside the virtual
# machine (vm-run.py), whose kernel runs the 32-bit half of Wine that this
# machine's refuses, and where Wine's HID stack (winebus) and its USB driver
# (wineusb) see the devices tavrin-usb attaches through vhci-hcd: the HID
# suites and the exports called from Veltrix.exe (hid_suites.sh), what the
# open by location finds, and the dialog clicked on a display of its own.
# Usage: guest-wine-suite.sh MINGW32_BUILD_DIR NATIVE_BUILD_DIR CACHE_DIR
#   CACHE_DIR  writable, kept between runs: the Wine prefix (made here once,
#              which takes minutes under emulation) and the screenshots
set -u
build=$(realpath "$1")
server=$(realpath "$2")/emulator/tavrin-usb
cache=$(realpath "$3")
here="$(realpath "$(dirname "$0")")"
export WINEPREFIX="$cache/prefix"
export LANG=zh_CN.UTF-8
# Fontconfig's cache: the host's is on the read-only root.
export XDG_CACHE_HOME="$cache/xdg-cache"
work=$(mktemp -d)
source "$here/../windows/wine-common.sh"
source "$here/../windows/hid_suites.sh"
source "$here/../windows/dialog_clicks.sh"
xvfb_pid=""
trap '/usr/lib/wine/wineserver -k 2>/dev/null; [ -n "$xvfb_pid" ] && kill "$xvfb_pid"; rm -rf "$work"' EXIT

began=$SECONDS
create_prefix show_chinese_text read_hidraw_bed
echo "the prefix was ready after $((SECONDS - began)) s"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
# One wineserver and one set of Wine's services for every step: under
# emulation each start of them costs many seconds. Without udevd, winebus
# watches /dev, where the kernel's hidraw nodes come and go.
/usr/lib/wine/wineserver -p

program="Z:$(echo "$build/app/win32/Veltrix.exe" | tr / '\\')"
usbbed=("$here/usbbed.py" --server "$server")

echo "== the HID suites and the exports, i686"
bed_command=("${usbbed[@]}")
bed_start=true
bed_end=true
step_timeout=600
location_suite='WineUsbLocation.*'
# tavrin-usb unplugged itself; it is plugged in again once its device is gone.
# shellcheck disable=SC2016
replug_3='for i in $(seq 100); do [ -e "$USBBED_USB_3" ] || break; sleep 0.1; done; kill -USR2 $USBBED_SERVER_3'
cleared() { grep -q "^usbbed hidraw$1: pairing data cleared" "$work/bed.log"; }
skip_bed() { echo "FAILED: the USB bed did not run"; cat "$work/bed.log"; return 1; }
began=$SECONDS
run_hid_suites
echo "the HID suites took $((SECONDS - began)) s"

echo "== the dialog, i686, clicked"
tests="$build/tests/windows/dialog_tests.exe"
# with_device DEVICE COMMAND: COMMAND with the one device attached, once
# Wine's HID stack lists it.
with_device() {
  "${usbbed[@]}" --device "$1" -- sh -c \
    "timeout $step_timeout '$wine' '$build/tests/windows/windows_hid_tests.exe' --gtest_filter='WineHidBedReady.*' > /dev/null && $2"
}
receiver() { with_device "node=3 usb=91-3" "$1"; }
mouse_on() { with_device "node=3 usb=91-3 args='--mouse-on'" "$1"; }
not_a_receiver() { with_device "node=3 usb=91-3 args='--kind 1'" "$1"; }
# left_with STATE WHAT: the receiver of the last click ended with its pairing data in STATE.
left_with() {
  grep -q "^usbbed hidraw3: pairing data $1" "$work/click.err" || { echo "FAILED: $2"; status=1; }
}
began=$SECONDS
click_run 'Dialog.LooksAsDesigned:Dialog.ClickWithoutAReceiver' "$work/unused.png" plain
click_run 'Clear.*' "$cache/veltrix-dialog.png" receiver
left_with cleared "a click did not clear the receiver"
click_run 'Refusal.*' "$work/unused.png" mouse_on
left_with present "the receiver with its mouse on was changed"
click_run 'NotAReceiver.*' "$work/unused.png" not_a_receiver
left_with present "the device that is no receiver was changed"
echo "the dialog took $((SECONDS - began)) s"
exit "$status"
