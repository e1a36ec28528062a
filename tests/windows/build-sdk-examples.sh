#!/usr/bin/env bash
# Unpacks the Windows SDK's zip into a folder whose name has a space in it
# (it must work wherever it lies), checks what the zip holds, and builds the
# examples in it as a programmer would: MinGW-w64 through the SDK's CMake
# package, warnings as errors. The programs land in OUT, beside veltrix.dll.
# Usage: build-sdk-examples.sh MINGW_BUILD_DIR x86_64|i686 OUT
set -euo pipefail
build=$(cd "$1" && pwd)
arch=$2
mkdir -p "$3" && out=$(cd "$3" && pwd)
source_dir="$(realpath "$(dirname "$0")")/../.."
case "$arch" in
  x86_64) flavour=win64 ;;
  i686) flavour=win32 ;;
  *) echo "build-sdk-examples.sh: x86_64 or i686, not $arch" >&2; exit 64 ;;
esac
zip=$(ls "$build"/Veltrix-SDK-*-"$flavour".zip)
name=$(basename "$zip" .zip)
rm -rf "$out" && mkdir -p "$out/unpacked sdk"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$zip" "$out/unpacked sdk"
sdk="$out/unpacked sdk/$name"

# What a programmer gets: the DLL, its two ways of linking, the headers
# veltrix.h includes, the package, the examples and the read-me.
got=$(cd "$out/unpacked sdk" && find . -type f | sed 's|^\./||' | sort)
headers=$(cd "$source_dir/include" && ls veltrix/*.h | sed "s|^|$name/include/|")
want=$( (printf '%s\n' "$name/README.txt" "$name/bin/veltrix.dll" "$name/lib/libveltrix.dll.a" "$name/lib/veltrix.def" \
  "$name/lib/cmake/Veltrix/VeltrixConfig.cmake" "$name/lib/cmake/Veltrix/VeltrixConfigVersion.cmake" \
  "$name/include/veltrix/version.h" "$name/examples/CMakeLists.txt" "$name/examples/list_receivers.c" \
  "$name/examples/watch_receivers.c" "$name/examples/clear_receiver.c"; echo "$headers") | sort)
if [ "$got" != "$want" ]; then
  echo "FAILED: $name.zip holds"; echo "$got"; echo "-- want"; echo "$want"; exit 1
fi

cmake -S "$sdk/examples" -B "$out/build" -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/toolchains/mingw-$arch.cmake" \
  -DCMAKE_PREFIX_PATH="$sdk" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" > "$out/configure.log" ||
  { cat "$out/configure.log"; exit 1; }
cmake --build "$out/build" > "$out/build.log" || { cat "$out/build.log"; exit 1; }
for program in list_receivers watch_receivers clear_receiver; do
  cp "$out/build/$program.exe" "$out/"
  # Linked to the DLL by its import library, not to anything of ours besides.
  # The whole listing is read before it is searched: grep -q leaving a pipe
  # early would fail objdump with SIGPIPE, and pipefail would report that.
  imports=$("$arch-w64-mingw32-objdump" -p "$out/$program.exe" | sed -n 's/^\s*DLL Name: //p')
  grep -qix 'veltrix.dll' <<<"$imports" ||
    { echo "FAILED: $program.exe does not import veltrix.dll, it imports:"; echo "$imports"; exit 1; }
done
cmp "$out/build/veltrix.dll" "$sdk/bin/veltrix.dll" || { echo "FAILED: veltrix.dll was not put beside the programs"; exit 1; }
cp "$out/build/veltrix.dll" "$out/"
echo "built the $arch examples against $name.zip in $out"
