#!/usr/bin/env bash
# Boots the virtual machine (vm-run.py) and runs one suite inside it. Under
# CI a machine where QEMU cannot run fails instead of skipping.
# Usage: run-guest-suite.sh [--share DIR] SUITE_SCRIPT [ARG]...
#   --share DIR   a folder the guest may write (a cache it keeps)
set -u
here="$(dirname "$0")"
share=()
if [ "${1:-}" = --share ]; then
  share=(--share "$2")
  shift 2
fi
# An hour: under software emulation beside the rest of the test command,
# the i686 program's suite has taken 30 minutes (each Wine process costs
# tens of seconds); a guest that hangs is still stopped well within CI's time.
"$here/vm-run.py" "${share[@]}" --env VELTRIX_GUEST_ONLY --timeout 3600 -- bash "$@"
status=$?
if [ $status = 77 ]; then
  [ -z "${CI:-}" ] || { echo "FAILED: QEMU cannot run here (CI must run the suites on a real kernel)"; exit 1; }
  echo "QEMU cannot run here: $1 is skipped"
  exit 0
fi
exit $status
