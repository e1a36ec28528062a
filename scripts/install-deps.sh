#!/usr/bin/env bash
# Installs every Debian package the build and the tests need; with --main-job
# only what building veltrix and the emulators and running the main job
# need. Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

# The main job: compiler, CMake, libudev, FUSE (the hidraw test bed), python3
# (the bed's runner), unshare.
main_job_packages=(build-essential cmake pkg-config libudev-dev libfuse3-dev fuse3 python3 util-linux
  nlohmann-json3-dev)

packages=(
  build-essential cmake
  ccache                                            # compiler output kept per machine, outside the clone
  libgtest-dev libgmock-dev googletest
  libbenchmark-dev                                  # the benchmarks in bench/
  libssl-dev                                        # OpenSSL: the independent SM4 oracle of the tests
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine64                                            # runs the Windows test suites
  xvfb imagemagick fonts-wqy-microhei locales      # the dialog under Wine: display, screenshots, Chinese text
  python3                                           # draws the application icon at build time
  clang-format
  clang libclang-rt-14-dev                          # libFuzzer and the sanitizers for the fuzz targets
  valgrind                                          # memcheck over the native suite
  lintian dpkg-dev file man-db groff-base           # the Debian packages: build, check, read the manual pages
  libudev-dev                                       # Linux HID: hidraw enumeration through libudev
  libfuse3-dev fuse3 pkg-config                     # the hidraw test bed serves an emulated receiver as a FUSE node
  util-linux                                        # unshare, for the test bed's private mount namespace
  nlohmann-json3-dev                                # veltrix --json
  bash-completion zsh fish                          # the shell completions: where bash's go, and checking them
  python3-pytest python3-pip python3-setuptools     # the Python package: its tests, installed with pip
  libgtkmm-4.0-dev gettext                          # the desktop window and its message catalogues
  desktop-file-utils appstream                      # checking its desktop entry and metainfo
  dbus-daemon at-spi2-core python3-pyatspi xdotool  # driving it as a user would: session bus, accessibility tree, keys
)
# The real-kernel suite: a Debian kernel booted under QEMU (tests/vm), its
# initramfs of busybox, the guest's udev. Without recommends: QEMU's (and
# Chromium's) pull in a desktop's worth of packages the tests do not need.
# The page: Emscripten (and acorn, which its optimiser needs), Node for the
# core's tests, and Chromium, the browser its tests drive.
lean_packages=(qemu-system-x86 busybox-static kmod cpio udev emscripten node-acorn nodejs chromium)
# Wine's 32-bit half runs the shipped i686 program, in the virtual machine
# only: this kernel refuses 32-bit programs, and once it is installed
# /usr/bin/wine starts the 32-bit loader, so host-side calls name
# /usr/lib/wine/wine64.
i386_packages=(wine32:i386)

# Chinese text under Wine needs the zh_CN.UTF-8 locale; the dialog and the
# console program are also tried in English (en_US.UTF-8).
ensure_locale() {
  local missing=0 locale
  for locale in zh_CN en_US; do
    grep -qi "^$locale.utf8$" <<<"$(locale -a 2>/dev/null)" && continue
    missing=1
    $sudo sed -i "s/^# *$locale.UTF-8 UTF-8/$locale.UTF-8 UTF-8/" /etc/locale.gen
    grep -q "^$locale.UTF-8 UTF-8" /etc/locale.gen || echo "$locale.UTF-8 UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
  done
  [ $missing = 0 ] || $sudo locale-gen >/dev/null
}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

# missing PACKAGE...: those not installed yet.
missing() {
  for p in "$@"; do
    [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = 'install ok installed' ] || echo "$p"
  done
}

updated=""
# install [apt-get options] -- PACKAGE...: installs the missing ones.
install() {
  local options=()
  while [ "$1" != "--" ]; do options+=("$1"); shift; done
  shift
  local wanted
  mapfile -t wanted < <(missing "$@")
  [ ${#wanted[@]} -gt 0 ] || return 0
  echo "Installing: ${wanted[*]}"
  [ -n "$updated" ] || { $sudo apt-get update -qq; updated=1; }
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${options[@]}" "${wanted[@]}"
}

if [ "${1:-}" = "--main-job" ]; then
  install -- "${main_job_packages[@]}"
  exit 0
fi
install -- "${packages[@]}"
install --no-install-recommends -- "${lean_packages[@]}"
if ! grep -qx i386 <<<"$(dpkg --print-foreign-architectures)"; then
  $sudo dpkg --add-architecture i386
  updated=""  # the package lists must now be read for i386 too
fi
install --no-install-recommends -- "${i386_packages[@]}"
ensure_locale
