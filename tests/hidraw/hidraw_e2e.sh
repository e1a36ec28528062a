#!/usr/bin/env bash
# The unmodified veltrix binary on the hidraw test bed: emulated receivers
# (and other HID devices) served as /dev/hidraw<N> nodes, reached through
# libudev, open, ioctl, poll, read and write. The cases are in
# hidraw_cases.sh.
# Usage: hidraw_e2e.sh VELTRIX TAVRIN_HID
set -u
veltrix=$(realpath "$1")
server=$(realpath "$2")
bed_command=("$(realpath "$(dirname "$0")")/hidbed.py" --server "$server")
. "$(dirname "$0")/hidraw_cases.sh"

# pairing N: what the server of hidraw N says it was left with.
pairing() { sed -n "s|^tavrin-hid .*/fuse$1/hidraw: .*pairing data \([a-z]*\);.*|\1|p" "$work/err"; }

# node N: the bed's nodes are the numbers they are given.
node() { echo "hidraw$1"; }

bed "node=3 usb=91-2" -- /usr/bin/true
probe=$?
if [ $probe = 77 ]; then
  if [ -n "${CI:-}" ]; then echo "FAILED: the hidraw test bed cannot be built here (CI must run it)"; cat "$work/err"; exit 1; fi
  echo "hidraw test bed not available here (needs root, FUSE, mount namespaces): skipped"; cat "$work/err"; exit 0
fi
[ $probe = 0 ] || { echo "FAILED: the hidraw test bed does not start"; cat "$work/err"; exit 1; }

run_cases
[ "$failures" = 0 ]
