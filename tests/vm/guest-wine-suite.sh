#!/usr/bin/env bash
# The shipped i686 build under Wine on a real kernel. Runs inside the virtual
# machine (vm-run.py), whose kernel runs the 32-bit half of Wine that this
# machine's refuses, and where Wine's HID stack (winebus) and its USB driver
# (wineusb) see the devices tavrin-usb attaches through vhci-hcd: the Win32
# backend's suite, the serial path against tavrin-emu, the HID suite and the
# exports called from Veltrix.exe (hid_suites.sh), what the open by location
# finds, the dialog clicked on a display of its own, and the console program
# (cli_cases.sh).
# Usage: guest-wine-suite.sh MINGW32_BUILD_DIR NATIVE_BUILD_DIR WORK_DIR
#   WORK_DIR  writable: holds the Wine prefix to use (WORK_DIR/prefix, copied
#             there by run-guest-wine-suite.sh) and takes the screenshots
#        guest-wine-suite.sh --make-prefix DIR   makes the prefix in DIR
#        guest-wine-suite.sh --prefix-key        prints what it depends on
set -u
here="$(realpath "$(dirname "$0")")"
# The guest's locale is this alone (the runner passes no other), and so is
# the one the prefix's key is computed with on this machine.
unset LC_ALL LC_CTYPE LC_MESSAGES
export LANG=zh_CN.UTF-8
work=$(mktemp -d)
source "$here/../windows/wine-common.sh"

# The prefix's COM5 is the pseudo-terminal this link names (a fixed place, so
# the setting is made once, with the prefix).
com5_link=/run/veltrix-com5
serial_port() { setting 'HKEY_LOCAL_MACHINE\Software\Wine\Ports' '"COM5"="/run/veltrix-com5"'; }
setups=(show_chinese_text read_hidraw without_udevd serial_port)
case "${1:-}" in
  --prefix-key)
    rm -rf "$work"
    prefix_key i686-guest "${setups[@]}"
    exit
    ;;
  --make-prefix)
    export WINEPREFIX=$2 XDG_CACHE_HOME="$work/xdg-cache"
    began=$SECONDS
    create_prefix "${setups[@]}"
    status=$?
    echo "the prefix was made in $((SECONDS - began)) s"
    rm -rf "$work"
    exit $status
    ;;
esac

build=$(realpath "$1")
server=$(realpath "$2")/emulator/tavrin-usb
emu=$(realpath "$2")/emulator/tavrin-emu
cache=$(realpath "$3")
export WINEPREFIX="$cache/prefix"
# Fontconfig's cache: the host's is on the read-only root.
export XDG_CACHE_HOME="$cache/xdg-cache"
source "$here/../windows/hid_suites.sh"
source "$here/../windows/dialog_clicks.sh"
source "$here/../windows/cli_cases.sh"
trap 'cleanup_wine; [ -n "$xvfb_pid" ] && kill "$xvfb_pid"; rm -rf "$work"' EXIT
[ -f "$WINEPREFIX/veltrix-prefix-made" ] || { echo "FAILED: no Wine prefix in $WINEPREFIX"; exit 1; }

start_display

program=$(windows_path "$build/app/win32/Veltrix.exe")
tests="$build/tests/windows/dialog_tests.exe"
usbbed=("$here/usbbed.py" --server "$server")
step_timeout=600
cli_bed_seconds=1800
# Wine's HID stack lists the devices present when its services start; on
# this kernel it does not take in devices plugged in or out later (with
# udevd's events or without), so every set of devices gets a wineserver
# and services of its own, started once the devices are there.
# The server's own messages (it lists the objects left at its end) go to a
# log of their own.
server_start="/usr/lib/wine/wineserver -p 2>> '$work/wineserver.log'"
server_end='/usr/lib/wine/wineserver -k; /usr/lib/wine/wineserver -w'

echo "== without a receiver: the dialog, the Win32 backend; the serial path against tavrin-emu"
began=$SECONDS
"$emu" > "$work/emu.out" 2> "$work/emu.err" &
emu_pid=$!
for _ in $(seq 100); do [ -s "$work/emu.out" ] && break; sleep 0.1; done
ln -sfn "$(head -n 1 "$work/emu.out")" "$com5_link"
# A server left running would keep this one, and the beds' after it, from starting.
restart_wineserver
eval "$server_start"
click_run 'Dialog.LooksAsDesigned:Dialog.ClickWithoutAReceiver' "$work/unused.png" plain
run_suite windows_tests.exe || status=1
# Serial mode from here on: d: holds the test configuration that switches it on.
mkdir -p "$work/d"
printf '[comm]\r\nuse=1\r\nport=5\r\nbaud=115200\r\n' > "$work/d/dunmarcommtest.ini"
ln -sfn "$work/d" "$WINEPREFIX/dosdevices/d:"
run_suite windows_serial_tests.exe || status=1
stop_emulator "the i686 serial path" || status=1
eval "$server_end"
echo "took $((SECONDS - began)) s"

echo "== Wine's HID stack, the open by location and the exports"
began=$SECONDS
bed_command=("${usbbed[@]}")
bed_start=$server_start
bed_end=$server_end
cleared() { grep -q "^usbbed hidraw$1: pairing data cleared" "$work/bed.log"; }
skip_bed() { echo "FAILED: the USB bed did not run"; cat "$work/bed.log"; return 1; }
exports="VELTRIX_EXE='$program' timeout $step_timeout '$wine' veltrix_exports_tests.exe --gtest_color=no"
suite 3 'WineHidBed.*' 'WineUsbLocation.*' "$exports" -- \
  "node=0 usb=91-1 vid=046d pid=c077 args='--device mouse'" "node=3 usb=91-3"
echo "took $((SECONDS - began)) s"

echo "== the dialog clicked: cleared (answers protected), mouse on, a device that is no receiver"
# Three devices at once, each chosen through the working configuration.
began=$SECONDS
"${usbbed[@]}" --device "node=3 usb=91-3 args='--protect'" --device "node=4 usb=91-4 pid=2548 args='--mouse-on'" \
  --device "node=5 usb=91-5 pid=2549 args='--kind 1'" -- sh -c "$server_start &&
    BED_VENDOR_INTERFACES=3 timeout $step_timeout '$wine' '$build/tests/windows/windows_hid_tests.exe' \
      --gtest_filter='WineHidBedReady.*' > /dev/null
    touch '$work/held'; while [ ! -e '$work/release' ]; do sleep 0.2; done; $server_end" 2> "$work/held.err" &
held=$!
for _ in $(seq 3000); do [ -e "$work/held" ] && break; sleep 0.1; done
# work_with PID: the working configuration names that product (none: the default list).
work_with() {
  rm -f "$work/wystFile.ini"
  [ -z "$1" ] || printf '[SE_CONFIG]\r\nqvsWorkVid=0x2541\r\nqvsWorkPid=%s\r\n' "$1" > "$work/wystFile.ini"
}
work_with ''
click_run 'Clear.*' "$cache/veltrix-dialog.png" plain
work_with 0x2548
click_run 'Refusal.*' "$work/unused.png" plain
work_with 0x2549
click_run 'NotAReceiver.*' "$work/unused.png" plain
touch "$work/release"
wait "$held"
# left_with N STATE WHAT: the device given as node=N ended with its pairing data in STATE.
left_with() {
  grep -q "^usbbed hidraw$1: pairing data $2" "$work/held.err" || { echo "FAILED: $3"; cat "$work/held.err"; status=1; }
}
left_with 3 cleared "a click did not clear the receiver"
left_with 4 present "the receiver with its mouse on was changed"
left_with 5 present "the device that is no receiver was changed"
echo "took $((SECONDS - began)) s"

# The outcomes. The waits are tried on this machine's Wine alone
# (run-hid-bed-under-wine.sh): Wine's HID stack here does not take in a
# device plugged in after its services started (above), so --wait cannot see
# one arrive; each Wine process also costs seconds under emulation.
echo "== veltrix-cli.exe: each outcome, JSON, status, --device, --trace, --all"
began=$SECONDS
cli="$build/app/cli/veltrix-cli.exe"
requests() { sed -n "s|^usbbed hidraw$1: .*; \([0-9]*\) requests answered$|\1|p" "$work/bed.log"; }
pairing() { sed -n "s|^usbbed hidraw$1: pairing data \([a-z]*\);.*|\1|p" "$work/bed.log"; }
cli_outcome_cases
cli_all_case
[ "$cli_status" = 0 ] || status=1
echo "took $((SECONDS - began)) s"

echo "== the SDK: its i686 examples, built against the unpacked win32 zip; the monitor"
began=$SECONDS
examples="$build/sdk-examples"
gone_4='for i in $(seq 300); do [ -e "$USBBED_USB_4" ] || break; sleep 0.1; done'
unplug_4='kill -USR1 "$USBBED_SERVER_4" && '"$gone_4"
plug_4='kill -USR2 "$USBBED_SERVER_4"'
unplug_3='kill -USR1 "$USBBED_SERVER_3"'
source "$here/../windows/sdk_cases.sh"
sdk_cases
# Wine's HID stack here takes in no device plugged in after its services
# started: the receiver plugged in during the watch never arrives (so never
# leaves); the removal of one it had from the start is delivered.
sdk_watch_case "arrived 2541:2547|left 2541:2547" \
  "this Wine takes in no device plugged in after its services started: only the removal of the receiver it had is seen"
[ "$cli_status" = 0 ] || status=1
echo "took $((SECONDS - began)) s"
exit "$status"
