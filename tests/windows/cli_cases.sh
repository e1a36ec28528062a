# The Windows command line (veltrix-cli.exe) under Wine on emulated
# receivers: each outcome's text and status, JSON read by Python's parser,
# status sending device information and the mouse check alone, --device with
# a listed path and with others (nothing written anywhere), --wait running out,
# ended by Ctrl-C and with a receiver plugged in during the wait, --trace, and
# the text on Wine's console. Sourced by run-hid-bed-under-wine.sh (x86_64, the hidraw test bed).
# The sourcing script sets
#   wine, work, cli (the program)
#   bed_command  array: the bed program with --dev-links (takes --device
#                DEVICE... -- COMMAND, DEVICE in the hidraw bed's words)
#   bed_start, bed_end   shell commands run first and last inside each bed
#   cli_bed_seconds      (optional) how long one bed may take, 300 unless set:
#                        the 32-bit guest's emulation starts each Wine process
#                        in tens of seconds, a dozen of them to a bed
# and gives
#   pairing N    what the device given as node=N was left with (present, cleared)
#   requests N   how many requests it answered
# run_cli_cases runs them all (each group is a function of its own); the
# outcome is left in $cli_status.
cli_status=0
here_cli=$(realpath "$(dirname "${BASH_SOURCE[0]}")")

cli_fail() { cli_status=1; printf 'FAILED veltrix-cli: %s\n' "$*"; }
cli_ok() { echo "ok veltrix-cli: $*"; }

# cli_bed DEVICE... -- SCRIPT: SCRIPT run by sh in $work/cli inside a bed with
# the DEVICEs, after the prefix's wineserver has started ($cli_before runs
# before it; if either fails, SCRIPT does not run and the bed fails). In
# SCRIPT, "$W" runs Wine, "$CLI" is the program, `ready VID [N]` waits until
# Wine lists N (1) interfaces of that vendor, and `unix` takes off the CR
# that ends Wine's lines. The bed's status is SCRIPT's. $bed_end runs however
# the shell ends (SCRIPT's exit, the time-out's signal), so no server is left
# for the next bed to trip on.
cli_bed() {
  local args=()
  while [ "$1" != -- ]; do args+=(--device "$1"); shift; done
  shift
  rm -rf "$work/cli" && mkdir -p "$work/cli"
  # The dialog's texts: a Chinese UI language unless a command says otherwise.
  local prologue="end_bed() { $bed_end; }; trap end_bed EXIT; trap 'exit 129' HUP; trap 'exit 130' INT
    trap 'exit 143' TERM
    cd '$work/cli' && export LANG=zh_CN.UTF-8 && W='$wine' && CLI='$cli' && ${cli_before:-true} && $bed_start &&
    unix() { tr -d '\r'; } &&
    ready() { for i in \$(seq 600); do [ \$(\"\$W\" \"\$CLI\" devices 2>/dev/null | grep -ci \"	\$1:\") -ge \${2:-1} ] && return 0; sleep 0.1; done; return 1; }"
  "${bed_command[@]}" "${args[@]}" -- timeout "${cli_bed_seconds:-300}" sh -c "$prologue || { echo 'FAILED: the bed did not start' >&2; exit 1; }
    $1" > "$work/cli.out" 2> "$work/bed.log"
}

# expect NAME GOT WANT
expect() {
  if [ "$2" = "$3" ]; then cli_ok "$1"; else cli_fail "$1: [$2], want [$3]"; fi
}

mouse="vid=046d pid=c077 args='--device mouse'"

cli_outcome_cases() {
  # Four receivers of four products, each reached by its path from devices:
  # the first cleared through the procedure's own choice (traced), then each
  # other outcome; status before; the listings as JSON; names that lead to no
  # receiver. Chinese, as the dialog's texts, except one line in English.
  # shellcheck disable=SC2016
  cli_bed "node=0 usb=91-1 $mouse" "node=3 usb=91-2 args='--protect'" "node=4 usb=91-3 pid=2548 args='--mouse-on'" \
    "node=5 usb=91-4 pid=2549 args='--kind 1'" "node=6 usb=91-5 pid=254a args='--status 0007:23'" -- '
    ready 2541 4 || exit 90
    path() { grep -i "	2541:$1	" devices.txt | cut -f1; }
    "$W" "$CLI" devices | unix > devices.txt; echo "devices $?" > statuses
    "$W" "$CLI" devices --json > devices.json; echo "devices-json $?" >> statuses
    "$W" "$CLI" list --json > list.json; echo "list-json $?" >> statuses
    "$W" "$CLI" status --json --device "$(path 2548)" > status.json; echo "status $?" >> statuses
    for name in "\\\\?\\hid#vid_2541&pid_2547#nothing#{4d1e55b2-f16f-11cf-88cb-001111000030}" garbage; do
      "$W" "$CLI" --device "$name" > /dev/null 2> bad.err; echo "bad $? $(grep -c "^veltrix-cli: --device " bad.err)" >> statuses
    done
    "$W" "$CLI" --trace > cleared.txt 2> trace.txt; echo "cleared $?" >> statuses
    "$W" "$CLI" --json --device "$(path 2548)" > mouse.json; echo "mouse $?" >> statuses
    "$W" "$CLI" --device "$(path 2549)" 2> kind.txt; echo "kind $?" >> statuses
    LANG=en_US.UTF-8 "$W" "$CLI" --device "$(path 254a)" 2> refused.txt; echo "refused $?" >> statuses'
  [ $? = 0 ] || { cli_fail "four receivers: the bed failed"; cat "$work/bed.log"; }
  local c="$work/cli"
  expect "statuses" "$(tr '\n' ' ' < "$c/statuses" 2>/dev/null)" \
    "devices 0 devices-json 0 list-json 0 status 4 bad 1 1 bad 1 1 cleared 0 mouse 4 kind 3 refused 5 "
  expect "cleared: its lines" "$(tr -d '\r' < "$c/cleared.txt")" $'清除接收器配对成功\n成功'
  expect "not a receiver: its line" "$(tr -d '\r' < "$c/kind.txt")" "不是接收器"
  expect "refused, English UI: its line" "$(tr -d '\r' < "$c/refused.txt")" "清除失败 / the receiver refused to clear"
  # The trace's first request: device information (0x20), in a 65-byte output report.
  local first
  first=$(grep -m1 -o 'output report 65 bytes.*: 00 aa 00 05 06 00 0[0-2] 00 20 00 01 00 20' "$c/trace.txt")
  [ -n "$first" ] && cli_ok "--trace: the first request frame" || cli_fail "--trace: no first request [$(head -c 600 "$c/trace.txt")]"
  # status sent device information and the mouse check only; the clear that
  # followed sent them again (and nothing more, the mouse being on); the
  # foreign mouse and names leading nowhere got nothing.
  expect "requests each device answered" "$(requests 0) $(requests 3) $(requests 4) $(requests 5) $(requests 6)" "0 3 4 1 3"
  expect "pairing left" "$(pairing 3) $(pairing 4) $(pairing 5) $(pairing 6)" "cleared present present present"
  if problems=$(python3 "$here_cli/check_cli_json.py" "$c" 2>&1); then cli_ok "JSON documents"; else cli_fail "JSON: $problems"; fi
}

cli_all_case() {
  # --all: three receivers of one product cleared at once (the listing gives
  # one product's receivers), a line each, then as JSON (all three cleared
  # again), each seeing its own three requests a run.
  # shellcheck disable=SC2016
  cli_bed "node=3 usb=91-2" "node=4 usb=91-3" "node=5 usb=91-4" -- '
    ready 2541 3 || exit 90
    "$W" "$CLI" --all > all.txt 2> all.err; echo "all $?" > statuses
    "$W" "$CLI" --all --json > all.json; echo "json $?" >> statuses'
  [ $? = 0 ] || { cli_fail "--all: the bed failed"; cat "$work/bed.log"; }
  local c="$work/cli"
  expect "--all: statuses" "$(tr '\n' ' ' < "$c/statuses" 2>/dev/null)" "all 0 json 0 "
  expect "--all: a line per receiver" "$(tr -d '\r' < "$c/all.txt" | cut -f2 | sort | uniq -c | tr -s ' ')" " 3 清除接收器配对成功"
  expect "--all: the counts" "$(tr -d '\r' < "$c/all.err")" "veltrix-cli: 3 个接收器: 清除接收器配对成功 3"
  expect "--all: JSON" "$(python3 -c 'import json, sys; d = json.load(open(sys.argv[1]))
print(d["outcome"], d["counts"], len({r["device"]["path"] for r in d["receivers"]}))' "$c/all.json" 2>&1)" \
    "cleared {'cleared': 3} 3"
  expect "--all: requests and pairing" "$(requests 3) $(requests 4) $(requests 5) $(pairing 3) $(pairing 4) $(pairing 5)" \
    "6 6 6 cleared cleared cleared"
}

cli_waiting_cases() {
  local c="$work/cli"
  # No receiver: the outcome at once, and a wait that runs out.
  # shellcheck disable=SC2016
  cli_bed "node=0 usb=91-1 $mouse" -- '
    ready 046d || exit 90
    "$W" "$CLI" 2> none.txt; echo "none $?" > statuses
    "$W" "$CLI" --wait=2 2> waited.txt; echo "waited $?" >> statuses
    "$W" "$CLI" --wait 2> stopped.txt & p=$!
    for i in $(seq 600); do grep -q "Ctrl-C" stopped.txt && break; sleep 0.1; done
    kill -INT $p; wait $p; echo "stopped $?" >> statuses'
  expect "no receiver: statuses" "$(tr '\n' ' ' < "$c/statuses" 2>/dev/null)" "none 1 waited 1 stopped 1 "
  expect "Ctrl-C ends a wait with the outcome" "$(tr -d '\r' < "$c/stopped.txt" | tail -n 1)" "没有找到Tavrin的设备"
  expect "no receiver: its line" "$(tr -d '\r' < "$c/none.txt")" "没有找到Tavrin的设备"
  expect "a wait that runs out" "$(tr -d '\r' < "$c/waited.txt")" $'veltrix-cli: 等待接收器插入 (Ctrl-C 停止)\n没有找到Tavrin的设备'

}

cli_plugged_case() {
  local c="$work/cli"
  # Plugged in during the wait: the node is not there when Wine starts, and
  # comes while veltrix-cli waits for device arrival.
  # shellcheck disable=SC2016
  cli_before=$unplug_3 cli_bed "node=0 usb=91-1 $mouse" "node=3 usb=91-2" -- '
    ready 046d || exit 90
    "$W" "$CLI" --wait=60 > plugged.txt 2> plugged.err & p=$!
    for i in $(seq 600); do grep -q "Ctrl-C" plugged.err && break; sleep 0.1; done
    sleep 1; '"$plug_3"'; wait $p; echo "plugged $?" > statuses'
  expect "plugged in during --wait" "$(cat "$c/statuses" 2>/dev/null) $(tr -d '\r' < "$c/plugged.txt" | head -n 1) $(pairing 3)" \
    "plugged 0 清除接收器配对成功 cleared"

}

cli_console_case() {
  # On Wine's console (a terminal): Chinese reads right, written as wide
  # text. The console's own escape sequences (cursor shown, hidden) are no text.
  local console
  console=$(LANG=zh_CN.UTF-8 script -qec "'$wine' '$cli' --emulate --mouse-on" /dev/null |
    sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr -d '\r')
  # That Wine ran outside any bed: its server must be gone before a bed
  # starts one of its own inside.
  restart_wineserver
  expect "on Wine's console" "$console" "请关闭配对鼠标,否则配对清除不掉"
  # JSON too, under a code page that has no Chinese (1252): the same
  # characters read back from the screen (its "text" line: the console's 80
  # columns wrap the longer ones).
  console=$(LANG=en_US.UTF-8 script -qec "'$wine' '$cli' --emulate --mouse-on --json" /dev/null |
    sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr -d '\r')
  restart_wineserver
  expect "--json on Wine's console" "$(grep '"text"' <<< "$console")" '  "text": "请关闭配对鼠标,否则配对清除不掉",'
}

run_cli_cases() {
  cli_outcome_cases
  cli_all_case
  cli_waiting_cases
  cli_plugged_case
  cli_console_case
}
