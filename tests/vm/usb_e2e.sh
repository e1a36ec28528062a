#!/usr/bin/env bash
# The unmodified veltrix binary on a real kernel: the cases of the hidraw
# test bed (tests/hidraw/hidraw_cases.sh) with the devices attached as USB
# devices through tavrin-usb. Runs inside the virtual machine (vm-run.py).
# Usage: usb_e2e.sh VELTRIX TAVRIN_USB WATCH_RECEIVERS
set -u
veltrix=$(realpath "$1")
server=$(realpath "$2")
watch=$(realpath "$3")
here="$(realpath "$(dirname "$0")")"
bed_command=("$here/usbbed.py" --server "$server")
. "$here/../hidraw/hidraw_cases.sh"

pairing() { sed -n "s|^usbbed hidraw$1: pairing data \([a-z]*\);.*|\1|p" "$work/err"; }
node() { sed -n "s|^usbbed: hidraw$1 is /dev/\(hidraw[0-9]*\)$|\1|p" "$work/err"; }

run_cases
[ "$failures" = 0 ]
