#!/usr/bin/env bash
# Runs the Windows HID suite (windows_hid_tests.exe, x86_64) under wine64
# inside the hidraw test bed: Wine's own HID stack (winebus's udev source,
# hidclass, hid.dll, SetupAPI) picks up the emulated devices that tavrin-hid
# serves as /dev/hidraw nodes. Each suite runs in a bed of its own, with the
# prefix's wineserver started inside the bed's namespace.
# Usage: run-hid-bed-under-wine.sh MINGW64_BUILD_DIR TAVRIN_HID
set -uo pipefail
build=$(cd "$1" && pwd)
server=$(realpath "$2")
bed="$(realpath "$(dirname "$0")/../hidraw")/hidbed.py"
export WINEPREFIX="$build/wine-hid-prefix"
work=$(mktemp -d)
source "$(dirname "$0")/wine-common.sh"
trap 'rm -rf "$work"' EXIT

if create_prefix; then
  read_hidraw_bed
  restart_wineserver
fi

# The command run inside a bed: the suites named, one Wine process each, with
# STEPS (shell commands) between them; one wineserver for all. The devices
# are waited for first.
in_bed() {
  local script="cd '$build/tests/windows' && /usr/lib/wine/wineserver -p && rc=0"
  set -- 'WineHidBedReady.*' "$@"
  for step in "$@"; do
    case "$step" in
      *.\*) script+=" && { timeout 120 '$wine' windows_hid_tests.exe --gtest_filter='$step' --gtest_color=no || rc=1; }" ;;
      *) script+=" && { $step; }" ;;
    esac
  done
  echo "$script; /usr/lib/wine/wineserver -k; exit \$rc"
}

status=0
# suite COMMAND WANT_CLEARED_NODE|- DEVICE...: one bed; the receiver at
# WANT_CLEARED_NODE must end with its pairing data cleared.
suite() {
  local command=$1 cleared=$2 filter=$1
  shift 2
  local args=()
  for device in "$@"; do args+=(--device "$device"); done
  "$bed" --server "$server" --dev-links "${args[@]}" -- sh -c "$command" > "$work/suite.log" 2> "$work/bed.log"
  local rc=$?
  grep -v 'syswow64\\rundll32.exe' "$work/suite.log"
  if [ $rc = 77 ]; then
    [ -n "${CI:-}" ] && { echo "FAILED: the hidraw test bed cannot be built here"; cat "$work/bed.log"; status=1; return; }
    echo "hidraw test bed not available here: $filter skipped"; return
  fi
  [ $rc = 0 ] || { status=1; cat "$work/bed.log"; }
  if [ "$cleared" != - ] && ! grep -q "fuse$cleared/hidraw: .*pairing data cleared" "$work/bed.log"; then
    echo "FAILED: $filter did not clear the receiver at hidraw$cleared"; cat "$work/bed.log"; status=1
  fi
}

mouse="vid=046d pid=c077 args='--device mouse'"
suite "$(in_bed 'WineHidBed.*')" 3 "node=0 usb=91-1 $mouse" "node=3 usb=91-3"
suite "$(in_bed 'WineHidBedProtected.*')" 3 "node=3 usb=91-3 args='--protect'"
suite "$(in_bed 'WineHidBed254F.*')" - "node=1 usb=91-2 pid=254f" "node=2 usb=91-3"
suite "$(in_bed 'WineHidBedComposite.*')" 6 "node=5 usb=91-4 if=0 args='--device keyboard'" "node=6 usb=91-4 if=1"
suite "$(in_bed 'WineHidBedNumbered.*')" - "node=3 usb=91-3 args='--device numbered'"
# Unplugged in the middle of an answer; then the node goes, and comes back.
suite "$(in_bed 'WineHidBedUnplug.*' 'rm /dev/hidraw3 && sleep 1' 'kill -USR2 $HIDBED_SERVER_3' \
  'ln -s $HIDBED_FILE_3 /dev/hidraw3' 'WineHidBedReady.*' 'WineHidBedReplug.*')" 3 \
  "node=3 usb=91-3 args='--report-len 8 --unplug-after 1'"
exit "$status"
