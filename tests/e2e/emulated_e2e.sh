#!/usr/bin/env bash
# veltrix --emulate: the whole stack in-process on the simulated HID bus, and
# the command line's own rules (help, list, usage errors).
# Usage: emulated_e2e.sh VELTRIX
set -u
veltrix=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export VELTRIX_TEST_CONFIG="$work/none.ini"
# The outcomes exactly as the dialog shows them; the other languages below.
export LC_ALL=zh_CN.UTF-8
failures=0
passed=0

# check NAME EXPECTED_STATUS EXPECTED_OUTPUT ARGS...
check() {
  local name=$1 status=$2 output=$3
  shift 3
  local got got_status
  got=$("$veltrix" "$@" 2> "$work/err")
  got_status=$?
  # Success on standard output, failures on standard error.
  local ok=0
  if [ "$status" = 0 ]; then [ "$got" = "$output" ] && ok=1; else
    [ -z "$got" ] && { [ -z "$output" ] || [ "$(cat "$work/err")" = "$output" ]; } && ok=1
    got=$(cat "$work/err")
  fi
  if [ "$got_status" = "$status" ] && [ $ok = 1 ]; then passed=$((passed + 1)); else
    failures=$((failures + 1))
    printf 'FAILED %s: status %s (want %s), output [%s] (want [%s])\n' "$name" "$got_status" "$status" "$got" "$output"
  fi
}

check "cleared" 0 $'清除接收器配对成功\n成功' --emulate
check "mouse on" 4 '请关闭配对鼠标,否则配对清除不掉' --emulate --mouse-on
check "not a receiver" 3 '不是接收器' --emulate --kind 2
check "information silent" 2 '获取设备信息失败' --emulate --fault silence:20
check "clear refused" 5 '清除失败' --emulate --status 5:23
check "mouse check garbled, cleared" 0 $'清除接收器配对成功\n成功' --emulate --fault wrong-echo:21
check "no receiver attached here" 1 '没有找到Tavrin的设备'
check "nothing listed" 1 '' list
check "bad option" 64 '' --emulate --fault nonsense
check "unknown argument" 64 '' frobnicate
check "--version with an argument" 64 '' --version now
check "list with an argument" 64 '' list all

# Outside a Chinese locale each outcome line adds its English meaning; the
# variable that governs messages decides (LC_ALL, then LC_MESSAGES, then LANG),
# and a terminal that is not UTF-8 gets the lines in its own character set.
LC_ALL=C.UTF-8 check "English beside Chinese" 0 $'清除接收器配对成功 / pairing data cleared\n成功 / success' --emulate
LC_ALL=C.UTF-8 check "English beside Chinese, on standard error" 4 \
  '请关闭配对鼠标,否则配对清除不掉 / switch the paired mouse off, or the pairing cannot be cleared' --emulate --mouse-on
LC_ALL='' LC_MESSAGES=C.UTF-8 LANG=zh_CN.UTF-8 check "LC_MESSAGES before LANG" 3 '不是接收器 / the device is not a receiver' \
  --emulate --kind 2
LC_ALL='' LC_MESSAGES='' LANG=zh_CN.UTF-8 check "LANG Chinese" 3 '不是接收器' --emulate --kind 2
LC_ALL=C check "an ASCII terminal" 0 $'????????? / pairing data cleared\n?? / success' --emulate

# Every line the program writes keeps these rules, not the outcome alone.
LC_ALL=C check "an ASCII terminal, nothing listed" 1 'veltrix: ????Tavrin??? / no Tavrin receiver found' list
LC_ALL=C.UTF-8 check "English beside Chinese, nothing listed" 1 'veltrix: 没有找到Tavrin的设备 / no Tavrin receiver found' list

# JSON is UTF-8 whatever the locale, for the programs that read it from a
# pipe or a file (a terminal shows it as any text).
json_text=$(LC_ALL=C "$veltrix" --emulate --json | python3 -c 'import json, sys; print(json.load(sys.stdin)["text"])')
if [ "$json_text" = "清除接收器配对成功" ]; then passed=$((passed + 1)); else
  failures=$((failures + 1)); echo "FAILED JSON through a pipe in an ASCII locale: [$json_text]"; fi

# The help: in Chinese alone in a Chinese locale; elsewhere each entry's
# English under its Chinese; in an ASCII terminal's own character set.
help_in() {
  local want=$1 unwanted=$2 help help_status
  shift 2
  help=$(env "$@" "$veltrix" --help); help_status=$?
  if [ "$help_status" = 0 ] && grep -q -- "$want" <<<"$help" && ! grep -q -- "$unwanted" <<<"$help" &&
    grep -q -- '--emulate' <<<"$help" && grep -q -- '--kind' <<<"$help"; then
    passed=$((passed + 1)); else failures=$((failures + 1)); echo "FAILED help in $*"; fi
}
help_in '^用法:$' 'Clear the pairing data' LC_ALL=zh_CN.UTF-8
help_in '^用法 / Usage:$' 'no such text' LC_ALL=C.UTF-8
help_in '^?? / Usage:$' '用法' LC_ALL=C

echo "$passed passed, $failures failed"
[ "$failures" = 0 ]
