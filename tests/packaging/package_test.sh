#!/usr/bin/env bash
# The Debian packages as a user and a programmer meet them, without changing
# the machine: built with CPack, checked by lintian (no errors), unpacked into
# a temporary root; the example compiled against that root through pkg-config,
# through the CMake package and statically, and run against the emulated
# receiver on the hidraw test bed (the unpacked tavrin-hid serving it); the
# installed programs' --help and --version, the manual pages rendered; the
# library's exports compared with the functions its headers document.
# Usage: package_test.sh PACKAGE_BUILD_DIR
set -uo pipefail
# Output is captured before grep reads it: under pipefail, grep's stop at the
# first match (with -q, or with its output on /dev/null) ends the writer with
# SIGPIPE and fails a check that had passed.
build=$(cd "$1" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
failures=0
passed=0
fail() { failures=$((failures + 1)); printf 'FAILED %s\n' "$*"; }
pass() { passed=$((passed + 1)); }

(cd "$build" && rm -f ./*.deb && cpack > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; echo "FAILED: cpack"; exit 1; }
debs=("$build"/*.deb)
[ ${#debs[@]} = 6 ] && pass || fail "six packages, got ${#debs[@]}"
# The utility's package carries the utility, its rule and its manual; the
# emulators (and FUSE with them) are a package of their own.
utility=$(ls "$build"/veltrix_*.deb)
utility_depends=$(dpkg-deb -f "$utility" Depends)
grep -q fuse <<<"$utility_depends" && fail "veltrix depends on FUSE: $utility_depends" || pass
grep -q tavrin <<<"$(dpkg-deb -c "$utility")" && fail "veltrix holds an emulator" || pass
# The desktop window has a package of its own: the utility and the library
# gain no GUI dependency.
for deb in "$utility" "$(ls "$build"/libveltrix1_*.deb)"; do
  depends=$(dpkg-deb -f "$deb" Depends)
  grep -qE 'gtk|glib|sigc' <<<"$depends" && fail "$(basename "$deb") depends on a GUI library: $depends" || pass
done
window_deb=$(ls "$build"/veltrix-gtk_*.deb)
grep -qF 'veltrix (>= 1.0.0.3)' <<<"$(dpkg-deb -f "$window_deb" Depends)" && pass ||
  fail "veltrix-gtk does not depend on veltrix (its udev rule): $(dpkg-deb -f "$window_deb" Depends)"
# Programs built against the library accept this version or a later one.
shlibs=$(dpkg-deb -I "$(ls "$build"/libveltrix1_*.deb)" shlibs)
[ "$shlibs" = "libveltrix 1 libveltrix1 (>= 1.0.0.3)" ] && pass || fail "shlibs: $shlibs"
# The Python package is the same for every architecture and needs the library
# of its version or a later one.
python_deb=$(ls "$build"/python3-veltrix_*.deb)
[ "$(dpkg-deb -f "$python_deb" Architecture)" = all ] && pass || fail "python3-veltrix is not Architecture: all"
python_depends=$(dpkg-deb -f "$python_deb" Depends)
grep -qF 'libveltrix1 (>= 1.0.0.3)' <<<"$python_depends" && pass || fail "python3-veltrix depends on: $python_depends"

# lintian: errors fail; warnings are printed.
lintian --fail-on error "${debs[@]}" > "$work/lintian.log" 2>&1 && pass || fail "lintian: $(cat "$work/lintian.log")"
grep '^[WE]:' "$work/lintian.log" || true

root=$work/root
for deb in "${debs[@]}"; do dpkg-deb -x "$deb" "$root"; done
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
libdir=$root/usr/lib/$multiarch
for f in usr/bin/veltrix usr/bin/tavrin-emu usr/bin/tavrin-hid usr/bin/tavrin-usb usr/lib/udev/rules.d/70-veltrix.rules \
  "usr/lib/$multiarch/libveltrix.so.1" "usr/lib/$multiarch/libveltrix.so" "usr/lib/$multiarch/libveltrix.a" \
  "usr/lib/$multiarch/pkgconfig/veltrix.pc" "usr/lib/$multiarch/cmake/Veltrix/VeltrixConfig.cmake" \
  usr/include/veltrix/veltrix.h usr/share/man/man1/veltrix.1.gz usr/share/man/man1/tavrin-emu.1.gz \
  usr/share/bash-completion/completions/veltrix usr/share/zsh/vendor-completions/_veltrix \
  usr/share/fish/vendor_completions.d/veltrix.fish usr/bin/veltrix-gtk usr/share/man/man1/veltrix-gtk.1.gz \
  usr/share/applications/com.kestrotavrin.Veltrix.desktop usr/share/metainfo/com.kestrotavrin.Veltrix.metainfo.xml \
  usr/share/icons/hicolor/48x48/apps/com.kestrotavrin.Veltrix.png \
  usr/share/icons/hicolor/256x256/apps/com.kestrotavrin.Veltrix.png usr/share/locale/zh/LC_MESSAGES/veltrix.mo; do
  [ -e "$root/$f" ] && pass || fail "missing /$f"
done

# The headers compile as C99 and as C++ on their own; the device API's
# header brings the return codes it documents.
printf '#include <veltrix/device_api.h>\nint ok(void) { return RET_DRIVER_OK; }\n' > "$work/d.c"
cc -std=c99 -pedantic -Wall -Wextra -Werror -fsyntax-only -I"$root/usr/include" "$work/d.c" && pass ||
  fail "device_api.h alone"
echo '#include <veltrix/veltrix.h>' > "$work/h.c"
cc -std=c99 -pedantic -Wall -Wextra -Werror -fsyntax-only -I"$root/usr/include" "$work/h.c" && pass || fail "headers as C99"
c++ -std=c++17 -Wall -Wextra -Werror -fsyntax-only -x c++ -I"$root/usr/include" "$work/h.c" && pass || fail "headers as C++"

# The example, four ways. The pkg-config file finds the files from where it
# lies, so the unpacked root serves as it is.
export PKG_CONFIG_LIBDIR=$libdir/pkgconfig:/usr/lib/$multiarch/pkgconfig:/usr/share/pkgconfig
flags=$(pkg-config --cflags --libs veltrix) && pass || fail "pkg-config veltrix"
cc -std=c99 -Wall -Wextra -Werror "$source_dir/examples/list_receivers.c" $flags -o "$work/example-pkgconfig" && pass ||
  fail "example through pkg-config"
cc -std=c99 "$source_dir/examples/list_receivers.c" -I"$root/usr/include" "$libdir/libveltrix.a" -ludev -lstdc++ \
  -o "$work/example-static" && pass || fail "example against the static archive"
unset PKG_CONFIG_LIBDIR
# through the CMake package, shared and static, in the example's C-only project
for kind in shared static; do
  static=OFF
  [ $kind = static ] && static=ON
  cmake -S "$source_dir/examples" -B "$work/example-cmake-$kind" -DCMAKE_PREFIX_PATH="$root/usr" \
    -DVELTRIX_EXAMPLE_STATIC=$static > "$work/cmake.log" 2>&1 &&
    cmake --build "$work/example-cmake-$kind" > "$work/cmake-build.log" 2>&1 && pass ||
    fail "example through the CMake package ($kind): $(tail -20 "$work/cmake.log" "$work/cmake-build.log")"
done

# A C++ program through the CMake package: opens the receiver it chose by path.
cmake -S "$source_dir/tests/packaging/open_chosen" -B "$work/open-chosen" -DCMAKE_PREFIX_PATH="$root/usr" \
  > "$work/cmake.log" 2>&1 && cmake --build "$work/open-chosen" > "$work/cmake-build.log" 2>&1 && pass ||
  fail "C++ program through the CMake package: $(tail -20 "$work/cmake.log" "$work/cmake-build.log")"

# Packaged from a configure with the default prefix (/usr/local), the files
# still serve from where the package puts them (/usr).
cmake -S "$source_dir" -B "$work/default-build" -DCMAKE_BUILD_TYPE=Release -DVELTRIX_TESTS=OFF > "$work/default.log" 2>&1 &&
  cmake --build "$work/default-build" -j"$(nproc)" >> "$work/default.log" 2>&1 &&
  (cd "$work/default-build" && cpack >> "$work/default.log" 2>&1) && pass || fail "a package from a default configure: $(tail -20 "$work/default.log")"
for deb in "$work"/default-build/libveltrix*.deb; do dpkg-deb -x "$deb" "$work/default-root"; done
default_pc=$(dirname "$(find "$work/default-root" -name veltrix.pc)")
cc -std=c99 "$source_dir/examples/list_receivers.c" $(PKG_CONFIG_LIBDIR=$default_pc:/usr/lib/$multiarch/pkgconfig:/usr/share/pkgconfig \
  pkg-config --cflags --libs veltrix) -o "$work/example-default" && pass || fail "example through a default-prefix package"
loaded=$(LD_LIBRARY_PATH=$(dirname "$(find "$work/default-root" -name libveltrix.so.1)") ldd "$work/example-default") &&
  grep -qF "$work/default-root" <<<"$loaded" && pass ||
  fail "the example does not load the default-prefix package's library: $loaded"

# Installed anywhere, the pkg-config and CMake files point at where they are.
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 && pass || fail "cmake --install: $(cat "$work/install.log")"
pcdir=$(dirname "$(find "$prefix" -name veltrix.pc)")
[ "$(PKG_CONFIG_LIBDIR=$pcdir pkg-config --variable=includedir veltrix | xargs realpath)" = "$prefix/include" ] && pass ||
  fail "pkg-config's includedir under another prefix: $(PKG_CONFIG_LIBDIR=$pcdir pkg-config --variable=includedir veltrix)"
cc -std=c99 "$source_dir/examples/list_receivers.c" $(PKG_CONFIG_LIBDIR=$pcdir:/usr/lib/$multiarch/pkgconfig:/usr/share/pkgconfig \
  pkg-config --cflags --libs veltrix) -o "$work/example-prefix" && pass || fail "example against another prefix"
cmake -S "$source_dir/examples" -B "$work/example-cmake-prefix" -DCMAKE_PREFIX_PATH="$prefix" > "$work/cmake.log" 2>&1 &&
  cmake --build "$work/example-cmake-prefix" > "$work/cmake-build.log" 2>&1 && pass ||
  fail "example through the CMake package under another prefix: $(tail -20 "$work/cmake.log" "$work/cmake-build.log")"

# Its library is the unpacked one, not one of the machine's.
grep -qF "$libdir/libveltrix.so.1" <<<"$(LD_LIBRARY_PATH=$libdir ldd "$work/example-pkgconfig")" && pass ||
  fail "the example does not load the unpacked library"

# run_example NAME STATUS OUTPUT_PATTERN BINARY DEVICE...: the example on the bed.
run_example() {
  local name=$1 want_status=$2 pattern=$3 binary=$4
  shift 4
  local args=()
  for device in "$@"; do args+=(--device "$device"); done
  "$source_dir/tests/hidraw/hidbed.py" --server "$root/usr/bin/tavrin-hid" "${args[@]}" -- \
    env LD_LIBRARY_PATH="$libdir" timeout 60 "$binary" > "$work/run.out" 2> "$work/run.err"
  local status=$?
  if [ $status = 77 ]; then
    [ -n "${CI:-}" ] && { fail "$name: the hidraw test bed cannot be built here"; return; }
    echo "skipped $name: the hidraw test bed needs root, FUSE and mount namespaces"; return
  fi
  if [ $status = "$want_status" ] && grep -Eq "$pattern" "$work/run.out"; then pass; else
    fail "$name: status $status (want $want_status), output: $(cat "$work/run.out") $(cat "$work/run.err")"; fi
}
info='^device information: 00 ([0-9A-F]{2} ){7}[0-9A-F]{2}$'
for binary in example-pkgconfig example-static example-cmake-shared/list_receivers example-cmake-static/list_receivers; do
  run_example "$binary reads the receiver" 0 "$info" "$work/$binary" "node=3 usb=91-2"
done
grep -q $'^Nick_00\t\\\\\\\\?\\\\hid#vid_2541&pid_2547#hidraw3&[0-9a-f]\\{8\\}&0000#' "$work/run.out" && pass || fail "the listing line: $(cat "$work/run.out")"
run_example "no receiver" 1 '^no receiver$' "$work/example-pkgconfig" "node=0 usb=91-1 vid=046d pid=c077 args='--device mouse'"
run_example "a failing call is named" 2 \
  '^device information failed: RET_SEND_FAIL \(0xA000100\): the request could not be sent$' \
  "$work/example-pkgconfig" "node=3 usb=91-2 args='--device numbered'"
# The library's clear from C: the outcome told through the callback, as its
# exit status; a receiver whose mouse is on stays paired.
run_example "the library's clear" 0 '^\\\\\?\\hid#vid_2541&pid_2547#hidraw3&[0-9a-f]{8}&0000#.*: cleared \(pairing data cleared\)$' \
  "$work/example-cmake-shared/clear_receiver" "node=3 usb=91-2"
run_example "the library's clear, mouse on" 4 ': mouse_on \(switch the paired mouse off, or the pairing cannot be cleared\)$' \
  "$work/example-cmake-static/clear_receiver" "node=3 usb=91-2 args='--mouse-on'"
# The receiver a program chose (the last listed), opened by its path and read back.
run_example "the chosen receiver is opened by its path" 0 '^opened .*#hidraw7&[0-9a-f]{8}&0000#.* \(product 2547\): the one chosen$' \
  "$work/open-chosen/open_chosen" "node=4 usb=91-3" "node=7 usb=91-4"
grep -q '^device kind 0$' "$work/run.out" && grep -q '^built with 1\.0\.0\.3, running with 1\.0\.0\.3$' "$work/run.out" &&
  pass || fail "the chosen receiver's information: $(cat "$work/run.out")"
run_example "a failure in words" 2 '^device information: RET_SEND_FAIL: the request could not be sent$' \
  "$work/open-chosen/open_chosen" "node=3 usb=91-2 args='--device numbered'"
# A receiver the program may not open no longer looks exactly like no receiver.
printf '#!/bin/sh\nexec setpriv --reuid=nobody --regid=nogroup --clear-groups "%s"\n' "$work/example-pkgconfig" > "$work/as-nobody"
chmod 755 "$work/as-nobody"
run_example "a node the user may not open is named" 1 '^last failure: open /dev/hidraw3: Permission denied$' \
  "$work/as-nobody" "node=3 usb=91-2 args='--mode 600'"
grep -q '^libveltrix 1\.0\.0\.3$' "$work/run.out" && pass || fail "the run-time version: $(cat "$work/run.out")"

# The installed programs and their manual pages.
grep -qx 'veltrix 1.0.0.3' <<<"$("$root/usr/bin/veltrix" --version)" && pass || fail "veltrix --version"
grep -q 'veltrix devices' <<<"$("$root/usr/bin/veltrix" --help)" && pass || fail "veltrix --help"
grep -qx 'veltrix-gtk 1.0.0.3' <<<"$("$root/usr/bin/veltrix-gtk" --version)" && pass || fail "veltrix-gtk --version"
# The window finds the catalogue installed beside it (its option's help in Chinese).
# On a display Xvfb chooses itself: steps running at once race for one xvfb-run -a guesses.
window_help=$(LC_ALL=zh_CN.UTF-8 /usr/bin/python3 "$source_dir/tests/support/child_processes.py" \
  --xvfb "-screen 0 1280x1024x24" -- "$root/usr/bin/veltrix-gtk" --help 2>&1)
grep -q '显示版本并退出' <<<"$window_help" && pass || fail "veltrix-gtk does not find its catalogue: $window_help"
for emulator in tavrin-emu tavrin-hid tavrin-usb; do
  grep -q 'Usage' <<<"$("$root/usr/bin/$emulator" --help)" && pass || fail "$emulator --help"
done
for page in veltrix veltrix-gtk tavrin-emu tavrin-hid tavrin-usb; do
  page_text=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/$page.1.gz" 2> "$work/man.err")
  grep -q '^NAME' <<<"$page_text" && ! grep -q . "$work/man.err" &&
    pass || fail "man -l $page.1: $(cat "$work/man.err")"
done

# Exactly the documented C functions are exported.
documented=$(grep -h 'VELTRIX_API [^(]*(' "$root"/usr/include/veltrix/*.h | grep -v '#define' | grep -o 'VELTRIX_API [^(]*(' | sed 's/.*[ *]\([A-Za-z_0-9]*\)($/\1/' | sort)
exported=$(nm -D --defined-only "$libdir/libveltrix.so.1" | awk '$2 == "T" {print $3}' | sed 's/@.*//' | sort)
[ "$documented" = "$exported" ] && [ "$(echo "$exported" | wc -l)" = 36 ] && pass ||
  fail "exports differ from the documented functions: $(diff <(echo "$documented") <(echo "$exported"))"
# Per version node: the first 18 in VELTRIX_1, the six of interface revision
# 1.1 in VELTRIX_1.1, the monitor's four in VELTRIX_1.2, the diagnostics' three
# and the clear's five in VELTRIX_1.3.
nodes=$(objdump -T "$libdir/libveltrix.so.1" | awk '$2 == "g" && $4 == ".text" {print $6}' | sort | uniq -c |
  awk '{print $2, $1}' | sort)
[ "$nodes" = $'VELTRIX_1 18\nVELTRIX_1.1 6\nVELTRIX_1.2 4\nVELTRIX_1.3 8' ] && pass || fail "symbols per version node: $nodes"
grep -q 'VELTRIX_1.1 *veltrix_last_error$' <<<"$(objdump -T "$libdir/libveltrix.so.1")" && pass ||
  fail "veltrix_last_error in VELTRIX_1.1"
grep -q 'SONAME *libveltrix.so.1$' <<<"$(objdump -p "$libdir/libveltrix.so.1")" && pass || fail "SONAME"

# Every exported function has its section 3 page, and every page renders cleanly.
for function in $exported veltrix; do
  page=$root/usr/share/man/man3/$function.3.gz
  [ -e "$page" ] || { fail "no manual page for $function"; continue; }
  page_text=$(cd "$root/usr/share/man/man3" && MANWIDTH=80 man -l "$(readlink -f "$page")" 2> "$work/man.err") &&
    grep -q "$function" <<<"$page_text" && ! grep -q . "$work/man.err" && pass || fail "man -l $function.3: $(cat "$work/man.err")"
done
# The Python package as the Debian package installs it, against the unpacked
# library, on the hidraw test bed served by the unpacked tavrin-hid.
"$source_dir/tests/python/run_python_tests.sh" installed "$root/usr/lib/python3/dist-packages" "$libdir" \
  "$root/usr/bin/tavrin-hid" > "$work/python.log" 2>&1 && pass || fail "the Python package: $(cat "$work/python.log")"
help=$(cd "$work" && PYTHONPATH="$root/usr/lib/python3/dist-packages" LD_LIBRARY_PATH="$libdir" /usr/bin/python3 -c \
  'import pydoc, veltrix; print(pydoc.render_doc(veltrix, renderer=pydoc.plaintext))')
for name in receivers open clear monitor version VeltrixError device_info clear_pairing mouse_on; do
  grep -q "$name" <<< "$help" && pass || fail "help(veltrix) says nothing of $name"
done

for example in list_receivers.c watch_receivers.c clear_receiver.c; do
  [ -e "$root/usr/share/doc/libveltrix-dev/examples/$example" ] && pass || fail "$example in the dev package's documentation"
done

echo "$passed passed, $failures failed"
[ "$failures" = 0 ]
