#!/usr/bin/env bash
# The main job on a machine without a receiver: builds veltrix and the
# emulators, then lets veltrix clear an emulated receiver's pairing through the
# whole real stack. As root (FUSE and a private mount namespace at hand) the
# receiver is a hidraw node on the hidraw test bed, reached the way a real
# receiver is on Linux: libudev, /dev/hidraw3, ioctl, poll, read, write.
# Otherwise it sits on a pseudo-terminal entered into a temporary serial device
# map as COM7, and veltrix runs in serial mode, printing every frame.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --main-job
cmake --preset native -DVELTRIX_TESTS=OFF -DVELTRIX_GTK=OFF >/dev/null
cmake --build --preset native --target veltrix tavrin-emu tavrin-hid -j"$(nproc)" >/dev/null
veltrix=$PWD/build/native/app/cli/veltrix

if [ "$(id -u)" = 0 ] && [ -e /dev/fuse ]; then
  echo "Emulated Tavrin receiver (paired, mouse off) served as /dev/hidraw3 on the hidraw test bed."
  echo "veltrix devices, then veltrix, say:"
  echo
  exec tests/hidraw/hidbed.py --server build/native/emulator/tavrin-hid --device "node=3 usb=91-2" -- \
    sh -c "'$veltrix' devices && echo && time -p '$veltrix'"
fi

work=$(mktemp -d)
emu_pid=""
trap '[ -n "$emu_pid" ] && kill "$emu_pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/map"
printf '[comm]\nuse=1\nport=7\nbaud=115200\n' > "$work/dunmarcommtest.ini"

build/native/emulator/tavrin-emu --map "$work/map" --com 7 --log > "$work/emu.out" 2> "$work/emu.log" &
emu_pid=$!
for _ in $(seq 50); do [ -e "$work/map/COM7" ] && break; sleep 0.1; done
echo "Emulated Tavrin receiver (paired, mouse off) on $(head -n 1 "$work/emu.out"), mapped as COM7."
echo "veltrix (serial mode, COM7) says:"
echo

status=0
VELTRIX_TEST_CONFIG="$work/dunmarcommtest.ini" VELTRIX_SERIAL_MAP="$work/map" "$veltrix" || status=$?
kill "$emu_pid"
wait "$emu_pid" 2>/dev/null || true
emu_pid=""
echo
echo "What crossed the serial line (frames the receiver got ->, and sent <-):"
cat "$work/emu.log"
exit "$status"
