#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds the native and the
# sanitizer configurations with their tests, cross-builds the product for
# x86_64 and i686 Windows (with the Windows suites), packages the SDK for
# Windows and builds its examples against it, runs the Windows suites (one of
# them against Wine's HID stack on the hidraw test bed, with the SDK's
# examples) and the dialog tests under Wine, packages the i686 program, then
# runs the sanitizer and native suites.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each step's time, printed at the end whatever the outcome, so the suite's
# growth shows where it comes from.
step_name="install what the tests need"
step_start=$SECONDS
times=()
end_step() { times+=("$(printf '%6d s  %s' $((SECONDS - step_start)) "$step_name")"); }
step() {
  end_step
  step_name=$1
  step_start=$SECONDS
  echo "== $1"
}
print_times() {
  end_step
  echo "== time by step: $((SECONDS / 60)) min $((SECONDS % 60)) s in all"
  printf '%s\n' "${times[@]}"
}
trap print_times EXIT

scripts/install-deps.sh

jobs=$(nproc)
werror=-DVELTRIX_WERROR=ON
# The desktop window is built wherever it can be (a main-job build may have left it off).
gtk=-DVELTRIX_GTK=ON

for preset in native asan mingw64 mingw32; do
  step "configure and build: $preset"
  cmake --preset "$preset" -DVELTRIX_TESTS=ON $gtk $werror >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
done

step "configure and build: tsan (the library and its thread tests, with ThreadSanitizer)"
cmake --preset tsan $werror >/dev/null
cmake --build --preset tsan -j"$jobs"

# These three build the product without the test suites.
step "configure and build: fuzz (the libFuzzer targets)"
cmake --preset fuzz $werror >/dev/null
cmake --build --preset fuzz -j"$jobs"

step "configure and build: package (release, what the Debian packages hold)"
cmake --preset package $gtk $werror >/dev/null
cmake --build --preset package -j"$jobs"

step "configure and build: the benchmarks (built so they keep compiling; nothing is timed here)"
cmake --preset bench $werror >/dev/null
cmake --build --preset bench -j"$jobs" --target veltrix_bench

step "configure and build: web (the page: the library over WebHID in WebAssembly)"
cmake --preset web $werror >/dev/null
cmake --build --preset web -j"$jobs"

step "packaging the SDK for Windows (both zips) and building its examples against them"
for preset in mingw64 mingw32; do cmake --build --preset "$preset" --target sdk-zip; done
tests/windows/build-sdk-examples.sh build/mingw64 x86_64 build/mingw64/sdk-examples
tests/windows/build-sdk-examples.sh build/mingw32 i686 build/mingw32/sdk-examples
step "tests: Windows suite under Wine"
tests/windows/run-under-wine.sh build/mingw64 build/native/emulator/tavrin-emu
step "tests: Windows HID suite under Wine, inside the hidraw test bed"
tests/windows/run-hid-bed-under-wine.sh build/mingw64 build/native/emulator/tavrin-hid
step "tests: the dialog under Wine with a display"
tests/windows/run-dialog-tests.sh build/mingw64 build/native/emulator/tavrin-emu build/native/emulator/tavrin-hid
step "checks: exports of both builds (Veltrix.exe's; veltrix.dll's against the Linux library's), the icon"
tests/windows/check-binaries.sh build/mingw64 build/mingw32 build/native
step "packaging the i686 program"
cmake --build --preset mingw32 --target package-zip
zip_files=$(python3 -c 'import sys, zipfile; print(" ".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' \
  build/mingw32/Veltrix-*-i686.zip)
[ "$zip_files" = "README.txt Veltrix.exe veltrix-cli.exe" ] || { echo "FAILED: the zip holds $zip_files"; exit 1; }
step "tests: the Debian packages, the library and its example"
tests/packaging/package_test.sh build/package
step "fuzzing: regressions replayed, then each target for a short while"
fuzz/run-fuzzers.sh build/fuzz 20
step "tests: the Linux HID suite on a real kernel (a virtual machine, tavrin-usb over USB/IP)"
tests/vm/run-guest-suite.sh tests/vm/guest-suite.sh build/native
step "tests: the shipped i686 program under 32-bit Wine on a real kernel (the virtual machine)"
tests/vm/run-guest-suite.sh --share build/mingw32/wine-vm tests/vm/guest-wine-suite.sh build/mingw32 build/native build/mingw32/wine-vm
step "tests: the page: the core's tests under Node, the site, Chromium on the hidraw test bed"
ctest --test-dir build/web --output-on-failure --no-tests=error
tests/web/browser_test.py build/web/site build/native/emulator/tavrin-hid build/web/screenshots
step "tests: asan"
ctest --preset asan -j"$jobs"
step "tests: tsan"
ctest --preset tsan
step "tests: native"
ctest --preset native -j"$jobs"
step "tests: native, each case under valgrind's memcheck"
tests/valgrind-suite.py build/native
