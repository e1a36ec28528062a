#!/usr/bin/env bash
# The main job on a machine without a receiver: builds veltrix and tavrin-emu,
# serves an emulated receiver on a pseudo-terminal entered into a temporary
# serial device map as COM7, and runs veltrix in serial mode against it — the
# real stack, over real terminal I/O, clearing the emulated receiver's pairing.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset native -DVELTRIX_TESTS=OFF >/dev/null
cmake --build --preset native --target veltrix tavrin-emu -j"$(nproc)" >/dev/null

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
VELTRIX_TEST_CONFIG="$work/dunmarcommtest.ini" VELTRIX_SERIAL_MAP="$work/map" build/native/app/cli/veltrix || status=$?
kill "$emu_pid"
wait "$emu_pid" 2>/dev/null || true
emu_pid=""
echo
echo "What crossed the serial line (frames the receiver got ->, and sent <-):"
cat "$work/emu.log"
exit "$status"
