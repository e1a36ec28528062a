#!/usr/bin/env bash
# The unmodified veltrix binary on a real kernel: the cases of the hidraw
# test bed (tests/hidraw/hidraw_cases.sh) with the devices attached as USB
# devices through tavrin-usb. Runs inside the virtual machine (vm-run.py).
# Usage: usb_e2e.sh VELTRIX TAVRIN_USB
set -u
veltrix=$(realpath "$1")
server=$(realpath "$2")
here="$(realpath "$(dirname "$0")")"
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT

# bed DEVICE... -- COMMAND...: runs COMMAND with the devices attached (in
# $work), its output in $work/out, its standard error and the bed's reports
# in $work/err.
bed() {
  local args=()
  while [ "$1" != "--" ]; do args+=(--device "$1"); shift; done
  shift
  (cd "$work" && "$here/usbbed.py" --server "$server" "${args[@]}" -- timeout 60 "$@") > "$work/out" 2> "$work/err"
}

pairing() { sed -n "s|^usbbed hidraw$1: pairing data \([a-z]*\);.*|\1|p" "$work/err"; }
node() { sed -n "s|^usbbed: hidraw$1 is /dev/\(hidraw[0-9]*\)$|\1|p" "$work/err"; }

. "$here/../hidraw/hidraw_cases.sh"
[ "$failures" = 0 ]
