#!/usr/bin/env bash
# Runs guest-wine-suite.sh (the i686 program under 32-bit Wine) in the
# virtual machine, in a copy of the Wine prefix this machine keeps for it.
# The prefix can only be made where 32-bit Wine runs, in the guest, which
# takes minutes under emulation: where none is kept for today's inputs, a
# guest of its own makes it first.
# Usage: run-guest-wine-suite.sh MINGW32_BUILD_DIR NATIVE_BUILD_DIR WORK_DIR
set -u
here="$(dirname "$0")"
work=$(realpath -m "$3")
mkdir -p "$work"
source "$here/../windows/wine-common.sh"
kept="$(sh "$here/../../scripts/cache-dir" wine)/i686-guest/$(bash "$here/guest-wine-suite.sh" --prefix-key)"
mkdir -p "$(dirname "$kept")"
rm -rf "$work/prefix"
(
  # Made and copied in one hold: no other run removes it in between. Making
  # it takes a guest of its own, up to its half-hour limit.
  flock -w 3600 9 || { echo "FAILED: another run held the guest's Wine prefix lock for an hour"; exit 1; }
  if [ ! -f "$kept/veltrix-prefix-made" ]; then
    keep_newest 1 "$(dirname "$kept")"
    "$here/run-guest-suite.sh" --share "$(dirname "$kept")" "$here/guest-wine-suite.sh" --make-prefix "$kept.new" ||
      exit 1
    # Where QEMU cannot run (outside CI) the guest was skipped: so is the suite.
    [ -f "$kept.new/veltrix-prefix-made" ] || exit 77
    mv "$kept.new" "$kept"
  fi
  touch "$kept"
  cp -a "$kept" "$work/prefix"
) 9> "$(dirname "$kept").lock"
case $? in
  0) ;;
  77) exit 0 ;;
  *) exit 1 ;;
esac
exec "$here/run-guest-suite.sh" --share "$work" "$here/guest-wine-suite.sh" "$1" "$2" "$work"
