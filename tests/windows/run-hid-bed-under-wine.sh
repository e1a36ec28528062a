#!/usr/bin/env bash
# Runs the Windows HID suites (x86_64) under wine64 inside the
# hidraw test bed: Wine's own HID stack (winebus's udev source, hidclass,
# hid.dll, SetupAPI) picks up the emulated devices that tavrin-hid serves as
# /dev/hidraw nodes. Each suite runs in a bed of its own, with the prefix's
# wineserver started inside the bed's namespace.
# The SDK's examples must have been built (build-sdk-examples.sh, into the
# build's sdk-examples).
# Usage: run-hid-bed-under-wine.sh MINGW64_BUILD_DIR TAVRIN_HID
set -uo pipefail
build=$(cd "$1" && pwd)
server=$(realpath "$2")
here="$(realpath "$(dirname "$0")")"
work=$(mktemp -d)
source "$here/wine-common.sh"
source "$here/hid_suites.sh"
source "$here/cli_cases.sh"
trap 'rm -rf "$work"' EXIT

use_prefix x86_64-hid read_hidraw without_udevd || exit 1
# A server left running (by a run cut short) would keep the first bed's from starting.
restart_wineserver

program=$(windows_path "$build/app/win32/Veltrix.exe")
bed_command=("$here/../hidraw/hidbed.py" --server "$server" --dev-links)
bed_start=/usr/lib/wine/wineserver\ -p
bed_end=/usr/lib/wine/wineserver\ -k
step_timeout=120
cleared() { grep -q "fuse$1/hidraw: .*pairing data cleared" "$work/bed.log"; }
skip_bed() {
  [ -n "${CI:-}" ] && { echo "FAILED: the hidraw test bed cannot be built here"; cat "$work/bed.log"; return 1; }
  echo "hidraw test bed not available here: $1 skipped"
}

mouse="vid=046d pid=c077 args='--device mouse'"
# Wine 8 puts hidraw devices under its own bus: no USB devices to locate.
suite 3 'WineHidBed.*' 'WineHidBedNoUsb.*' -- "node=0 usb=91-1 $mouse" "node=3 usb=91-3"
suite 3 'WineHidBedProtected.*' -- "node=3 usb=91-3 args='--protect'"
suite - 'WineHidBed254F.*' -- "node=1 usb=91-2 pid=254f" "node=2 usb=91-3"
suite 6 'WineHidBedComposite.*' -- "node=5 usb=91-4 if=0 args='--device keyboard'" "node=6 usb=91-4 if=1"
suite - 'WineHidBedNumbered.*' -- "node=3 usb=91-3 args='--device numbered'"
# Unplugged in the middle of an answer; then the node is removed and, once
# Wine lists it no more, the server told the device is back and the node made anew.
# shellcheck disable=SC2016
suite 3 'WineHidBedUnplug.*' 'rm /dev/hidraw3' 'WineHidBedGone.*' 'kill -USR2 $HIDBED_SERVER_3 && ln -s $HIDBED_FILE_3 /dev/hidraw3' \
  'WineHidBedReady.*' 'WineHidBedReplug.*' -- "node=3 usb=91-3 args='--report-len 8 --unplug-after 1'"
# Reads that end as their wait ends, or by the receiver being pulled out
# (the last case removes the node itself).
suite - 'WineHidBedReads.*' -- "node=3 usb=91-3"
# The device API from several threads at once (the Linux thread suite's
# cases): two answering receivers, one of them no receiver by its answer, and
# one that never answers; the first is cleared beside the others.
suite 3 "timeout $step_timeout '$wine' windows_thread_tests.exe --gtest_color=no" -- "node=3 usb=91-3" \
  "node=4 usb=91-4 pid=2548 args='--kind 5'" "node=5 usb=91-5 pid=2549 args='--fault silence'"
# The port functions called by name from the program image.
suite 3 "VELTRIX_EXE='$program' timeout $step_timeout '$wine' veltrix_exports_tests.exe --gtest_color=no" -- \
  "node=0 usb=91-1 $mouse" "node=3 usb=91-3"

# The console program, on beds of its own.
cli="$build/app/cli/veltrix-cli.exe"
unplug_3='rm /dev/hidraw3'
# shellcheck disable=SC2016
plug_3='ln -s "$HIDBED_FILE_3" /dev/hidraw3'
pairing() { sed -n "s|^tavrin-hid .*/fuse$1/hidraw: .*pairing data \([a-z]*\);.*|\1|p" "$work/bed.log"; }
requests() { sed -n "s|^tavrin-hid .*/fuse$1/hidraw: \([0-9]*\) requests answered.*|\1|p" "$work/bed.log"; }
run_cli_cases

# The SDK's examples, built against the unpacked zip (build-sdk-examples.sh).
examples="$build/sdk-examples"
unplug_4='rm /dev/hidraw4'
# shellcheck disable=SC2016
plug_4='ln -s "$HIDBED_FILE_4" /dev/hidraw4'
source "$here/sdk_cases.sh"
sdk_cases
sdk_watch_case "arrived 2541:2547|arrived 2541:2548|left 2541:2548|left 2541:2547"
[ "$cli_status" = 0 ] || status=1
exit "$status"
