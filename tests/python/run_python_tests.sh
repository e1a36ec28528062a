#!/usr/bin/env bash
# The Python package's tests (test_veltrix.py) on the hidraw test bed, run on
# the package as installed, never from the source folder.
# Usage:
#   run_python_tests.sh pip SOURCE LIBDIR TAVRIN_HID
#       installs SOURCE (bindings/python) with pip into a folder of its own
#   run_python_tests.sh installed PACKAGE_DIR LIBDIR TAVRIN_HID
#       takes the package already installed in PACKAGE_DIR (a Debian
#       package's dist-packages)
# LIBDIR holds libveltrix.so.1. Debian's Python and pytest (/usr/bin/python3).
set -u
mode=$1 from=$(realpath "$2") libdir=$(realpath "$3") server=$(realpath "$4")
here=$(realpath "$(dirname "$0")")
python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "$mode" = pip ]; then
  # A copy: a build without isolation leaves its build folders beside the sources.
  cp -r "$from" "$work/source"
  "$python" -m pip install --quiet --no-build-isolation --no-deps --target "$work/installed" "$work/source" \
    > "$work/pip.log" 2>&1 || { cat "$work/pip.log"; exit 1; }
  package_dir=$work/installed
else
  package_dir=$from
fi
version=$(sed -n 's/^version = "\(.*\)"$/\1/p' "$here/../../bindings/python/pyproject.toml")
cp "$here/test_veltrix.py" "$work/"
devices=(--device "node=3 usb=91-3")
devices+=(--device "node=4 usb=91-4 args='--mouse-on'")
devices+=(--device "node=5 usb=91-5 args='--kind 1'")
devices+=(--device "node=6 usb=91-6 args='--status 0007:23'")
devices+=(--device "node=7 usb=91-7 args='--device numbered'")
cd "$work" && "$here/../hidraw/hidbed.py" --server "$server" "${devices[@]}" -- \
  env PYTHONPATH="$package_dir" LD_LIBRARY_PATH="$libdir" VELTRIX_PACKAGE_DIR="$package_dir" \
  VELTRIX_VERSION="$version" PYTHONDONTWRITEBYTECODE=1 \
  "$python" -m pytest -q -p no:cacheprovider "$work/test_veltrix.py"
