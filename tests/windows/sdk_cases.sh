# The SDK's examples (built against the unpacked SDK zip by
# build-sdk-examples.sh) under Wine on emulated receivers: the listing, a
# receiver opened by its listed path and its device information read, a clear
# through the library's own procedure, a path that names no receiver refused
# with the library's reason, and the monitor watching a receiver plugged in
# and unplugged. Sourced after cli_cases.sh (its cli_bed, expect and mouse)
# by run-hid-bed-under-wine.sh (x86_64, the hidraw test bed) and
# tests/vm/guest-wine-suite.sh (i686 on a real kernel). The sourcing script
# sets, besides what cli_cases.sh needs,
#   examples      the folder of the built examples
#   unplug_4, plug_4, unplug_3   shell commands, run in a bed, that take
#                 the device given as node=4 away and bring it back, and take
#                 node=3 away
# sdk_cases runs the examples; sdk_watch_case WANT runs the watcher while
# node 4 is plugged in and unplugged and compares what it printed with WANT
# (what this Wine delivers). Outcomes go to $cli_status, as cli_cases'.

# A well-formed path of the HID class that names no device.
absent_path='\\?\hid#vid_2541&pid_2547#9&deadbeef&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}'

sdk_cases() {
  local c="$work/cli"
  # shellcheck disable=SC2016
  cli_bed "node=0 usb=91-1 $mouse" "node=3 usb=91-2" -- '
    ready 2541 || exit 90
    E='"'$examples'"'
    run() { name=$1; shift; "$W" "$@" > $name.raw; echo "$name $?" >> statuses; unix < $name.raw > $name.txt; }
    run listed "$E/list_receivers.exe"
    path=$(grep -i "vid_2541&pid_2547" listed.txt | head -n 1 | cut -f2)
    printf "%s" "$path" > path.txt
    run opened "$E/list_receivers.exe" "$path"
    run cleared "$E/clear_receiver.exe" "$path"
    run refused "$E/list_receivers.exe" '"'$absent_path'"
  local path
  path=$(cat "$c/path.txt" 2>/dev/null)
  expect "SDK examples: statuses" "$(tr '\n' ' ' < "$c/statuses" 2>/dev/null)" "listed 0 opened 0 cleared 0 refused 2 "
  expect "SDK examples: the version" "$(head -n 1 "$c/listed.txt" 2>/dev/null)" "libveltrix 1.0.0.3"
  expect "SDK examples: one receiver listed" "$(grep -c '	' "$c/listed.txt" 2>/dev/null)" 1
  expect "SDK examples: opened by its path, a receiver" "$(tail -n 1 "$c/opened.txt" 2>/dev/null)" "a receiver"
  expect "SDK examples: its device information" \
    "$(grep -c '^device information: 00\( [0-9A-F][0-9A-F]\)\{8\}$' "$c/opened.txt" 2>/dev/null)" 1
  expect "SDK examples: cleared through the library" "$(cat "$c/cleared.txt" 2>/dev/null)" \
    "$path: cleared (pairing data cleared)"
  expect "SDK examples: the receiver's requests and pairing" "$(requests 3) $(pairing 3)" "5 cleared"
  expect "SDK examples: an absent path refused" "$(grep '^open failed' "$c/refused.txt" 2>/dev/null)" \
    "open failed: RET_SDK_BAD_HANDLE (0x60002): the device handle is 0, or no session could be opened"
  expect "SDK examples: the library's reason" "$(grep '^why: ' "$c/refused.txt" 2>/dev/null)" \
    "why: $absent_path: no such HID interface, or it is open in another session"
}

# sdk_watch_tries LINE: how many tenths of a second the watch case waits for
# LINE. A line this Wine delivers (one of WANT's) is waited for up to 15 s;
# one it does not is given a short quiet spell, so a slow guest does not sit
# out the long wait for what never comes (the line would still show up in
# the output if it came late).
sdk_watch_tries() { case "|$want|" in *"|$1|"*) echo 150 ;; *) echo 30 ;; esac; }

# sdk_watch_case WANT [WHY]: the receiver given as node=3 is there from the
# start (the watcher's first line, --present, says it watches); the one given
# as node=4 (product 2548) is not, and is plugged in, then unplugged, while
# the watcher runs; then node 3 is unplugged. WANT is what this Wine lets it
# see, as "kind ids" lines joined by "|"; WHY says why it is less than all
# four.
sdk_watch_case() {
  local c="$work/cli" want=$1 why=${2:-}
  # shellcheck disable=SC2016
  cli_before=$unplug_4 cli_bed "node=3 usb=91-2" "node=4 usb=91-3 pid=2548" -- '
    ready 2541 || exit 90
    E='"'$examples'"'
    "$W" "$E/watch_receivers.exe" --present 120 > watched.txt 2> watch.err & p=$!
    more() { for i in $(seq $2); do [ $(wc -l < watched.txt) -gt $1 ] && return 0; sleep 0.1; done; return 1; }
    # step TRIES COMMAND: runs COMMAND, then waits for a line more than
    # there were before it.
    step() { n=$(wc -l < watched.txt); eval "$2"; more $n $1; }
    # The watcher ends by a signal; the bed then ends as every bed does.
    more 0 150 && { step '"$(sdk_watch_tries "arrived 2541:2548")"' '"'$plug_4'"'
      step '"$(sdk_watch_tries "left 2541:2548")"' '"'$unplug_4'"'; step '"$(sdk_watch_tries "left 2541:2547")"' '"'$unplug_3'"'; }
    kill $p; wait $p; true'
  local got
  got=$(tr -d '\r' < "$c/watched.txt" 2>/dev/null | awk '{print $1, $2}' | paste -sd '|')
  [ -z "$why" ] || echo "note: $why"
  expect "SDK monitor: a receiver plugged in and unplugged while watched" "$got" "$want"
}
