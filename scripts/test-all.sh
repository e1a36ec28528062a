#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds the native and the
# sanitizer configurations with their tests, cross-builds the product for
# x86_64 and i686 Windows, and runs the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
werror=-DVELTRIX_WERROR=ON

for preset in native asan mingw64 mingw32; do
  echo "== configure and build: $preset"
  cmake --preset "$preset" -DVELTRIX_TESTS=ON $werror >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
done

echo "== tests: asan"
ctest --preset asan -j"$jobs"
echo "== tests: native"
ctest --preset native -j"$jobs"
