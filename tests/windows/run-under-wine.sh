#!/usr/bin/env bash
# Runs the Windows test suites under wine64 in a prefix of their own.
# Usage: run-under-wine.sh MINGW64_BUILD_DIR TAVRIN_EMU
#   windows_tests         the Win32 backend against what Wine serves
#   windows_serial_tests  the Win32 serial path against tavrin-emu, on COM5 of
#                         the prefix mapped to the emulator's pseudo-terminal
#   veltrix_dll_tests     veltrix.dll loaded and unloaded at run time, in a
#                         Chinese locale (ANSI code page 936), whose system
#                         messages Wine gives in Chinese
set -euo pipefail
build=$(cd "$1" && pwd)
emu=$2
work=$(mktemp -d)
source "$(dirname "$0")/wine-common.sh"
trap 'cleanup_wine; rm -rf "$work"' EXIT
use_prefix x86_64 || exit 1

status=0
run_suite windows_tests.exe || status=1
LC_ALL=zh_CN.UTF-8 VELTRIX_DLL=$(windows_path "$build/lib/veltrix.dll") run_suite veltrix_dll_tests.exe || status=1
start_emulator_as_com5 "$emu"
run_suite windows_serial_tests.exe || status=1
stop_emulator "the Win32 serial path" || status=1
exit "$status"
