#!/usr/bin/env bash
# Boots the virtual machine (vm-run.py) and runs the Linux HID suite on its
# kernel (guest-suite.sh). Under CI a machine where QEMU cannot run fails
# instead of skipping. Usage: run-guest-suite.sh NATIVE_BUILD_DIR
set -u
here="$(dirname "$0")"
"$here/vm-run.py" --timeout 900 -- bash "$here/guest-suite.sh" "$1"
status=$?
if [ $status = 77 ]; then
  [ -z "${CI:-}" ] || { echo "FAILED: QEMU cannot run here (CI must run the real-kernel suite)"; exit 1; }
  echo "QEMU cannot run here: the real-kernel suite is skipped"
  exit 0
fi
exit $status
