#!/usr/bin/env bash
# The whole test suite: installs what it needs, builds every configuration
# (native, the sanitizers, fuzzing, the Debian packages' release tree, Windows
# x86_64 and i686, the page in WebAssembly), then runs every suite: the Linux
# ones, the Windows ones and the dialog under Wine, the Debian packages, the
# fuzzers, the page in Chromium, memcheck, and on a real kernel in a virtual
# machine the Linux HID suite and the shipped i686 program under 32-bit Wine.
#
# The virtual machine runs under software emulation for most of the run, so
# its two suites run in a lane of their own beside the rest, once the builds
# they need are there. Every step runs whatever failed before it; each step's
# output is kept in build/test-logs (the lane's is printed when it ends), and
# the end lists every step with its time and outcome, and the end of each
# failed step's log. Compiler output, the guest's image and the Wine prefixes
# are kept per machine (scripts/cache-dir), so a second run, from any clone,
# rebuilds only what changed.
#
# Usage: test-all.sh [--repeat-ui N] [--only REGEX]
#   --repeat-ui N  after the builds, runs the kinds of test that depend on
#                  timing (the window, the page in Chromium, the suites under
#                  Wine, the virtual machine) N times in a row, and no other
#   --only REGEX   runs the test steps whose names match REGEX (the builds
#                  always run)
set -uo pipefail
cd "$(dirname "$0")/.."

repeat_ui=""
only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --repeat-ui) repeat_ui=$2; shift 2 ;;
    --only) only=$2; shift 2 ;;
    *) echo "usage: $0 [--repeat-ui N] [--only REGEX]" >&2; exit 2 ;;
  esac
done
[ -z "$repeat_ui" ] || [ "$repeat_ui" -ge 1 ] 2>/dev/null || { echo "--repeat-ui takes a count" >&2; exit 2; }
if [ -n "$only" ]; then
  [[ "" =~ $only ]]
  [ $? != 2 ] || { echo "--only: not a regular expression: $only" >&2; exit 2; }
fi

logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
steps=0
test_steps=0
lane_pid=""
step_pid=""

# Each step leaves NN.name, NN.log, NN.status and NN.seconds in $logs.
begin_step() {
  step_file=$(printf '%s/%02d' "$logs" "$steps")
  steps=$((steps + 1))
  echo "$1" > "$step_file.name"
}
finish_step() { # FILE STATUS BEGAN
  echo "$2" > "$1.status"
  echo $((SECONDS - $3)) > "$1.seconds"
}

# step NAME COMMAND...: runs now, its output shown and kept. In a process
# group of its own, waited for with `wait`, which a signal to this script
# cuts short: the script then ends the group at once, not after the step.
step() {
  begin_step "$1"
  shift
  echo "== $(cat "$step_file.name")"
  local began=$SECONDS status
  set -m
  (
    set +m
    "$@" 2>&1 | tee "$step_file.log"
    exit "${PIPESTATUS[0]}"
  ) < /dev/null &
  step_pid=$!
  set +m
  wait "$step_pid"
  status=$?
  step_pid=""
  finish_step "$step_file" "$status" "$began"
}

# lane NAME COMMAND [-- NAME COMMAND]...: runs the steps one after the other
# in the background, their output kept; lane_end shows it.
lane() {
  local files=() names=() commands=() name
  while [ $# -gt 0 ]; do
    name=$1
    shift
    begin_step "$name (beside the others)"
    files+=("$step_file")
    names+=("$name")
    commands+=("$1")
    shift
    [ "${1:-}" != -- ] || shift
  done
  echo "== started beside the others: ${names[*]}"
  # A process group of its own, so an interrupted run stops the whole lane.
  set -m
  (
    set +m
    for i in "${!files[@]}"; do
      began=$SECONDS
      ${commands[$i]} > "${files[$i]}.log" 2>&1
      finish_step "${files[$i]}" $? "$began"
    done
  ) < /dev/null &
  lane_pid=$!
  set +m
  lane_files=("${files[@]}")
}
lane_end() {
  [ -n "$lane_pid" ] || return 0
  echo "== waiting for the steps beside the others"
  wait "$lane_pid"
  lane_pid=""
  for file in "${lane_files[@]}"; do
    echo "== $(cat "$file.name"): $(cat "$file.seconds" 2>/dev/null) s"
    cat "$file.log"
  done
}

summary() {
  local pid
  for pid in $step_pid $lane_pid; do
    kill -TERM -- -"$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  local file failed=()
  echo "== time by step: $((SECONDS / 60)) min $((SECONDS % 60)) s in all"
  for file in "$logs"/*.name; do
    file=${file%.name}
    local status seconds
    status=$(cat "$file.status" 2>/dev/null || echo "not run to its end")
    seconds=$(cat "$file.seconds" 2>/dev/null || echo "?")
    printf '%6s s  %-6s %s\n' "$seconds" "$([ "$status" = 0 ] && echo ok || echo FAILED)" "$(cat "$file.name")"
    [ "$status" = 0 ] || failed+=("$file")
  done
  for file in "${failed[@]}"; do
    echo "== FAILED: $(cat "$file.name"); the end of its log ($file.log):"
    tail -n 80 "$file.log"
  done
  if [ -n "$only" ] && [ -z "$interrupted" ] && [ "$test_steps" = 0 ]; then
    echo "== FAILED: --only $only names no test step"
    return 1
  fi
  [ ${#failed[@]} = 0 ]
}
interrupted=""
trap 'summary; status=$?; exit "${interrupted:-$status}"' EXIT
trap 'interrupted=130; exit 130' INT
trap 'interrupted=143; exit 143' TERM

step "install what the tests need" scripts/install-deps.sh
[ "$(cat "$step_file.status")" = 0 ] || exit 1

jobs=$(nproc)
werror=-DVELTRIX_WERROR=ON
# The desktop window is built wherever it can be (a main-job build may have left it off).
gtk=-DVELTRIX_GTK=ON

# build PRESET [CONFIGURE OPTION]...
build() {
  local preset=$1
  shift
  cmake --preset "$preset" $werror "$@" > /dev/null && cmake --build --preset "$preset" -j"$jobs"
}

# Run when wanted: every step, or with --only those it names, or with
# --repeat-ui only the kinds that depend on timing.
wanted() { # NAME KIND
  [ -z "$only" ] || [[ "$1" =~ $only ]] || return 1
  [ -z "$repeat_ui" ] || [ "$2" = ui ]
}
rounds=${repeat_ui:-1}
# test_step KIND NAME COMMAND...: a test step, run as often as asked.
test_step() {
  local kind=$1 name=$2 round
  shift 2
  wanted "$name" "$kind" || return 0
  for round in $(seq "$rounds"); do
    test_steps=$((test_steps + 1))
    step "$name$([ "$rounds" = 1 ] || echo " (round $round of $rounds)")" "$@"
  done
}

# The native tree also builds the benchmarks, so they keep compiling
# (nothing is timed here; the bench preset gives the figures).
step "configure and build: native (the product, the emulators, the suites, the window, the benchmarks)" \
  build native -DVELTRIX_TESTS=ON $gtk -DVELTRIX_BENCH=ON
step "configure and build: mingw32 (the shipped i686 program, its suites and DLL)" build mingw32 -DVELTRIX_TESTS=ON
sdk_for() { # PRESET ARCH: the SDK's zip, and its examples built against it
  cmake --build --preset "$1" --target sdk-zip && tests/windows/build-sdk-examples.sh "build/$1" "$2" "build/$1/sdk-examples"
}
step "packaging the i686 SDK and building its examples against it" sdk_for mingw32 i686

guest_suite() { tests/vm/run-guest-suite.sh tests/vm/guest-suite.sh build/native; }
guest_wine_suite() { tests/vm/run-guest-wine-suite.sh build/mingw32 build/native build/mingw32/wine-vm; }
guest_steps=()
for kind_name_command in \
  "the Linux HID suite on a real kernel (a virtual machine, tavrin-usb over USB/IP)|guest_suite" \
  "the shipped i686 program under 32-bit Wine on a real kernel (the virtual machine)|guest_wine_suite"; do
  name="tests: ${kind_name_command%|*}"
  wanted "$name" ui || continue
  for round in $(seq "$rounds"); do
    test_steps=$((test_steps + 1))
    [ ${#guest_steps[@]} = 0 ] || guest_steps+=(--)
    guest_steps+=("$name$([ "$rounds" = 1 ] || echo " (round $round of $rounds)")" "${kind_name_command#*|}")
  done
done
[ ${#guest_steps[@]} = 0 ] || lane "${guest_steps[@]}"

# The sanitizers build what their suites run: no benchmarks, no packages.
# The window stays in asan: its closed-during-a-clear case runs there alone.
step "configure and build: asan (AddressSanitizer and UBSan: the library, the emulators, the window, the suites)" \
  build asan -DVELTRIX_TESTS=ON $gtk
step "configure and build: tsan (the library and its thread tests, with ThreadSanitizer)" build tsan
step "configure and build: mingw64 (Windows x86_64: the dialog, the console program, the DLL, their suites)" \
  build mingw64 -DVELTRIX_TESTS=ON
step "configure and build: fuzz (the libFuzzer targets)" build fuzz
step "configure and build: package (release, what the Debian packages hold)" build package $gtk
step "configure and build: web (the page: the library over WebHID in WebAssembly)" build web
step "packaging the x86_64 SDK and building its examples against it" sdk_for mingw64 x86_64

test_step ui "tests: Windows suite under Wine" \
  tests/windows/run-under-wine.sh build/mingw64 build/native/emulator/tavrin-emu
test_step ui "tests: Windows HID suite under Wine, inside the hidraw test bed" \
  tests/windows/run-hid-bed-under-wine.sh build/mingw64 build/native/emulator/tavrin-hid
test_step ui "tests: the dialog under Wine with a display" \
  tests/windows/run-dialog-tests.sh build/mingw64 build/native/emulator/tavrin-emu build/native/emulator/tavrin-hid
test_step other "checks: exports of both builds (Veltrix.exe's; veltrix.dll's against the Linux library's), the icon" \
  tests/windows/check-binaries.sh build/mingw64 build/mingw32 build/native
i686_zip() {
  cmake --build --preset mingw32 --target package-zip || return 1
  local files
  files=$(python3 -c 'import sys, zipfile; print(" ".join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))' \
    build/mingw32/Veltrix-*-i686.zip) || return 1
  [ "$files" = "README.txt Veltrix.exe veltrix-cli.exe" ] || { echo "FAILED: the zip holds $files"; return 1; }
}
test_step other "packaging the i686 program" i686_zip
test_step other "tests: the Debian packages, the library and its example" tests/packaging/package_test.sh build/package
test_step other "fuzzing: regressions replayed, then each target for a short while" fuzz/run-fuzzers.sh build/fuzz 20
web_tests() {
  ctest --test-dir build/web --output-on-failure --no-tests=error &&
    tests/web/browser_test.py build/web/site build/native/emulator/tavrin-hid build/web/screenshots
}
test_step ui "tests: the page: the core's tests under Node, the site, Chromium on the hidraw test bed" web_tests
test_step other "tests: asan" ctest --preset asan -j"$jobs"
test_step other "tests: tsan" ctest --preset tsan
test_step other "tests: native" ctest --preset native -j"$jobs"
# The window's tests are in the native suite; --repeat-ui runs them alone.
[ -z "$repeat_ui" ] || test_step ui "tests: the window" ctest --preset native -R '^GtkWindow'
test_step other "tests: native, each case under valgrind's memcheck" tests/valgrind-suite.py build/native
lane_end
