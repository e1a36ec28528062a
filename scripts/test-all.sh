#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds the native and the
# sanitizer configurations with their tests, cross-builds the product for
# x86_64 and i686 Windows (with the Windows suites), runs the Windows suites
# (one of them against Wine's HID stack on the hidraw test bed) and the dialog
# tests under Wine, packages the i686 program, then runs the
# sanitizer and native suites.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
werror=-DVELTRIX_WERROR=ON
# The desktop window is built wherever it can be (a main-job build may have left it off).
gtk=-DVELTRIX_GTK=ON

for preset in native asan mingw64 mingw32; do
  echo "== configure and build: $preset"
  cmake --preset "$preset" -DVELTRIX_TESTS=ON $gtk $werror >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
done

echo "== configure and build: tsan (the library and its thread tests, with ThreadSanitizer)"
cmake --preset tsan $werror >/dev/null
cmake --build --preset tsan -j"$jobs"

# These three build the product without the test suites.
echo "== configure and build: fuzz (the libFuzzer targets)"
cmake --preset fuzz $werror >/dev/null
cmake --build --preset fuzz -j"$jobs"

echo "== configure and build: package (release, what the Debian packages hold)"
cmake --preset package $gtk $werror >/dev/null
cmake --build --preset package -j"$jobs"

echo "== configure and build: the benchmarks (built so they keep compiling; nothing is timed here)"
cmake --preset bench $werror >/dev/null
cmake --build --preset bench -j"$jobs" --target veltrix_bench

echo "== tests: Windows suite under Wine"
tests/windows/run-under-wine.sh build/mingw64 build/native/emulator/tavrin-emu
echo "== tests: Windows HID suite under Wine, inside the hidraw test bed"
tests/windows/run-hid-bed-under-wine.sh build/mingw64 build/native/emulator/tavrin-hid
echo "== tests: the dialog under Wine with a display"
tests/windows/run-dialog-tests.sh build/mingw64 build/native/emulator/tavrin-emu build/native/emulator/tavrin-hid
echo "== checks: exports of both builds, the icon"
tests/windows/check-binaries.sh build/mingw64 build/mingw32
echo "== packaging the i686 program"
cmake --build --preset mingw32 --target package-zip
echo "== tests: the Debian packages, the library and its example"
tests/packaging/package_test.sh build/package
echo "== fuzzing: regressions replayed, then each target for a short while"
fuzz/run-fuzzers.sh build/fuzz 20
echo "== tests: the Linux HID suite on a real kernel (a virtual machine, tavrin-usb over USB/IP)"
tests/vm/run-guest-suite.sh tests/vm/guest-suite.sh build/native
echo "== tests: the shipped i686 program under 32-bit Wine on a real kernel (the virtual machine)"
tests/vm/run-guest-suite.sh --share build/mingw32/wine-vm tests/vm/guest-wine-suite.sh build/mingw32 build/native build/mingw32/wine-vm
echo "== tests: asan"
ctest --preset asan -j"$jobs"
echo "== tests: tsan"
ctest --preset tsan
echo "== tests: native"
ctest --preset native -j"$jobs"
echo "== tests: native, each case under valgrind's memcheck"
tests/valgrind-suite.py build/native
