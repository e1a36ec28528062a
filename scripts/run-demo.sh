#!/usr/bin/env bash
# The main job on a machine without a receiver: builds the stack and runs the
# clear-pairing chip commands against the emulated receiver, printing every
# frame exchanged.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset native -DVELTRIX_TESTS=OFF >/dev/null
cmake --build --preset native --target veltrix-chip-demo -j"$(nproc)" >/dev/null
exec build/native/emulator/veltrix-chip-demo
