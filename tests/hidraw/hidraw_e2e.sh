#!/usr/bin/env bash
# The unmodified veltrix binary on the hidraw test bed: emulated receivers
# (and other HID devices) served as /dev/hidraw<N> nodes, reached through
# libudev, open, ioctl, poll, read and write. The cases are in
# hidraw_cases.sh.
# Usage: hidraw_e2e.sh VELTRIX TAVRIN_HID REFUSE_NETLINK_SO WATCH_RECEIVERS REFUSE_SIGNALFD_SO REFUSE_THREADS_SO
set -u
veltrix=$(realpath "$1")
server=$(realpath "$2")
refuse_netlink=$(realpath "$3")
watch=$(realpath "$4")
refuse_signalfd=$(realpath "$5")
refuse_threads=$(realpath "$6")
rule=$(realpath "$(dirname "$0")/../../packaging/linux/70-veltrix.rules")
completions=$(realpath "$(dirname "$0")/../../packaging/linux/completions")
bed_command=("$(realpath "$(dirname "$0")")/hidbed.py" --server "$server")
. "$(dirname "$0")/hidraw_cases.sh"

# pairing N: what the server of hidraw N says it was left with.
pairing() { sed -n "s|^tavrin-hid .*/fuse$1/hidraw: .*pairing data \([a-z]*\);.*|\1|p" "$work/err"; }

# node N: the bed's nodes are the numbers they are given.
node() { echo "hidraw$1"; }

# strays N: how many writes to hidraw N were not one of its output reports.
strays() { sed -n "s|^tavrin-hid .*/fuse$1/hidraw: .*; \([0-9]*\) writes of another length.*|\1|p" "$work/err"; }

# requests N: how many requests the device node=N answered.
requests() { sed -n "s|^tavrin-hid .*/fuse$1/hidraw: \([0-9]*\) requests answered;.*|\1|p" "$work/err"; }

# Eight receivers at once (--all, status --all): each ends in its own outcome
# within its own time-outs, in the listing's order, and sees its own
# session's requests alone (a request gone astray shows in the counts).
all_receivers_cases() {
  local devices=("node=3 usb=91-2" "node=4 usb=91-3 args='--mouse-on'" "node=5 usb=91-4 args='--kind 1'"
    "node=6 usb=91-5 args='--fault silence'" "node=7 usb=91-6 args='--status 0007:23'"
    "node=8 usb=91-7 args='--unplug-after 1'" "node=9 usb=92-1.1" "node=10 usb=92-1.2")
  # node|outcome line|pairing left|requests (the silent one hears its first and answers none)
  local rows=("3|清除接收器配对成功|cleared|3" "4|请关闭配对鼠标,否则配对清除不掉|present|2" "5|不是接收器|present|1"
    "6|获取设备信息失败|present|1" "7|清除失败|present|3" "8|清除失败|present|1"
    "9|清除接收器配对成功|cleared|3" "10|清除接收器配对成功|cleared|3")
  local want="" got_requests="" want_requests="" pairings=() row n line left count
  for row in "${rows[@]}"; do
    IFS='|' read -r n line left count <<< "$row"
    want+="\\\\?\\hid#vid_2541&pid_2547#$(node "$n")&$token&0000#$guid"$'\t'"$line"$'\n'
    pairings+=("$n" "$left")
    want_requests+="$count "
  done
  bed "${devices[@]}" -- "$veltrix" --all
  local status=$?
  for row in "${rows[@]}"; do got_requests+="$(requests "${row%%|*}") "; done
  # The status is the first refusal's in the listing's order (the mouse, node 4).
  check "--all, eight receivers" $status 4 "" "" "${pairings[@]}"
  matches "$(cat "$work/out")"$'\n' "$want" || fail "--all: lines [$(cat "$work/out")]"
  [ "$got_requests" = "$want_requests" ] || fail "--all: requests per receiver [$got_requests] (want [$want_requests])"
  grep -qx "veltrix: 8 个接收器: 清除接收器配对成功 3, 获取设备信息失败 1, 不是接收器 1, 请关闭配对鼠标,否则配对清除不掉 1, 清除失败 2" \
    "$work/err" || fail "--all: no counts on standard error"

  # The same as one JSON document; status --all looks at all eight at once
  # and sends none of them the request that clears.
  bed "${devices[@]}" -- sh -c '"$0" --all --json > all.json; echo $? > all.status
    "$0" status --all --json > status.json; echo $? > status.status' "$veltrix"
  if problems=$(/usr/bin/python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
clear = json.load(open(work + "/all.json"))
status = json.load(open(work + "/status.json"))
keys = [r["outcome"] for r in clear["receivers"]]
want = ["cleared", "mouse_on", "not_receiver", "info_failed", "clear_refused", "clear_refused", "cleared", "cleared"]
problems = []
if keys != want: problems.append("outcomes %s" % keys)
nodes = [r["device"]["node"] for r in clear["receivers"]]
if nodes != ["/dev/hidraw%d" % n for n in range(3, 11)]: problems.append("nodes %s" % nodes)
if (clear["outcome"], clear["exit_status"]) != ("mouse_on", 4): problems.append("decided by %s" % clear["outcome"])
if clear["counts"] != {"cleared": 3, "mouse_on": 1, "not_receiver": 1, "info_failed": 1, "clear_refused": 2}:
    problems.append("counts %s" % clear["counts"])
if [r.get("success_mark") for r in clear["receivers"]].count("成功") != 3: problems.append("marks")
# After the clear, status sees what is left: nodes 3, 9 and 10 hold no pairing
# data any more and would still clear; 8 was unplugged for good (the bed keeps
# its node listed, and it opens no more).
looked = {r["node"]: r["outcome"] for r in status["receivers"]}
if looked.pop("/dev/hidraw8", "no_receiver") != "no_receiver": problems.append("status of the unplugged one")
want = ["would_clear", "mouse_on", "not_receiver", "info_failed", "would_clear", "would_clear", "would_clear"]
if list(looked.values()) != want or status["exit_status"] != 4:
    problems.append("status %s, %s" % (looked, status["exit_status"]))
print("; ".join(problems))
sys.exit(1 if problems else 0)
PY
  ) && [ "$(cat "$work/all.status") $(cat "$work/status.status")" = "4 4" ]; then
    passed=$((passed + 1)); echo "ok --all and status --all, JSON"
  else
    fail "--all and status --all, JSON: $problems; statuses $(cat "$work/all.status" "$work/status.status")"
  fi

  # Eighteen: more than the listing's sixteen and the sessions' sixteen. All
  # are cleared, in turns, and the program says so.
  local many=() cleared_all=() i
  for i in $(seq 0 17); do
    many+=("node=$((3 + i)) usb=$((91 + i / 7))-$((1 + i % 7))")
    cleared_all+=("$((3 + i))" cleared)
  done
  bed "${many[@]}" -- "$veltrix" --all
  check "--all, eighteen receivers" $? 0 "$(cut -f2 "$work/out" | sort | uniq -c | tr -s ' ')" " 18 清除接收器配对成功" \
    "${cleared_all[@]}"
  grep -qx "veltrix: 18 个接收器, 每次清除 16 个" "$work/err" || fail "--all, eighteen receivers: the turns are not said"

  every_receiver_cases
  stopped_and_refused_cases
}

# Every receiver attached, whatever its product or interface number: a
# 254F, a 2547, a 2548, and a composite one whose receiver is on interface 1
# beside its keyboard on interface 0. --all clears the four, never writes to
# the keyboard, and status --all looks at the four; one receiver and none
# are reported in the same format.
every_receiver_cases() {
  local mixed=("node=3 usb=91-2 pid=254f" "node=4 usb=91-3" "node=5 usb=91-4 pid=2548"
    "node=6 usb=91-5 if=0 args='--device keyboard'" "node=7 usb=91-5 if=1")
  bed "${mixed[@]}" -- sh -c '"$0" --all > all.out 2> all.err; echo $? > all.status
    "$0" status --all --json > status.json; echo $? >> all.status' "$veltrix"
  local want="" n pid
  for n in 3:254f 4:2547 5:2548 7:2547\&mi_01; do
    pid=${n#*:} n=${n%:*}
    want+="\\\\?\\hid#vid_2541&pid_$pid#$(node "$n")&$token&0000#$guid"$'\t清除接收器配对成功\n'
  done
  check "--all, four receivers of three products, one beside a keyboard" 0 0 "$(cat "$work/all.out")"$'\n' "$want" \
    3 cleared 4 cleared 5 cleared 7 cleared
  [ "$(cat "$work/all.status" | tr '\n' ' ')" = "0 0 " ] || fail "--all, four receivers: statuses $(cat "$work/all.status")"
  grep -qx "veltrix: 4 个接收器: 清除接收器配对成功 4" "$work/all.err" || fail "--all, four receivers: counts"
  [ "$(requests 6) $(strays 6)" = "0 0" ] || fail "--all, four receivers: the keyboard was written to"
  [ "$(python3 -c 'import json, sys; print(" ".join(r["node"] + ":" + r["outcome"] for r in json.load(open(sys.argv[1]))["receivers"]))' "$work/status.json")" = \
    "/dev/$(node 3):would_clear /dev/$(node 4):would_clear /dev/$(node 5):would_clear /dev/$(node 7):would_clear" ] ||
    fail "status --all, four receivers: $(cat "$work/status.json")"

  # One receiver, and none: the same format, so scripts read them alike.
  bed "node=4 usb=91-3" -- sh -c '"$0" --all; "$0" --all --json > one.json' "$veltrix"
  check "--all, one receiver" $? 0 "$(cat "$work/out")" "\\\\?\\hid#vid_2541&pid_2547#$(node 4)&$token&0000#$guid"$'\t清除接收器配对成功' 4 cleared
  grep -qx "veltrix: 1 个接收器: 清除接收器配对成功 1" "$work/err" || fail "--all, one receiver: counts"
  bed "node=0 usb=91-1 vid=046d pid=c077 args='--device mouse'" -- sh -c '"$0" --all; echo $? > none.status
    "$0" --all --json > none.json' "$veltrix"
  check "--all, none" "$(cat "$work/none.status")" 1 "$(cat "$work/out")" ""
  grep -qx "veltrix: 0 个接收器" "$work/err" || fail "--all, none: counts"
  local documents
  documents=$(python3 -c 'import json, sys
for name in sys.argv[1:]:
    d = json.load(open(name))
    print(len(d["receivers"]), d["counts"], d["outcome"], d["exit_status"])' "$work/one.json" "$work/none.json")
  [ "$documents" = "1 {'cleared': 1} cleared 0"$'\n'"0 {} no_receiver 1" ] || fail "--all --json, one and none: $documents"

  # --trace under --all, eighteen receivers (sessions reused in turns):
  # every line whole, each of a session naming it and said while the session
  # is that receiver's (its first line names the device, "closed" its last
  # but the outcome's), an outcome line a receiver and the exit status.
  local many=() i
  for i in $(seq 3 20); do many+=("node=$i usb=$((91 + (i - 3) / 7))-$((1 + (i - 3) % 7))"); done
  bed "${many[@]}" -- sh -c '"$0" --all --trace 2> trace.err' "$veltrix"
  local traced
  traced=$(python3 - "$work/trace.err" <<'PY'
import re, sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
stamp = r"\[ *[0-9]+\.[0-9]{3} ms\] "
problems, holding, devices, outcomes = [], {}, set(), 0
for line in lines:
    if line.startswith("veltrix: "):
        continue
    m = re.fullmatch(stamp + r"session ([0-9]+): (.*)", line)
    if m is None:
        if not re.fullmatch(stamp + r"exit status 0", line):
            problems.append("torn or unnamed: " + line[:80])
        continue
    session, event = m.groups()
    if event.startswith("opening "):
        holding[session] = event
        devices.add(event)
    elif session not in holding:
        problems.append("session %s, held by no receiver: %s" % (session, event[:60]))
    elif event == "closed":
        del holding[session]
    elif event == "outcome cleared":
        outcomes += 1
if len(devices) != 18: problems.append("%d devices opened" % len(devices))
if outcomes != 18: problems.append("%d outcome lines" % outcomes)
if sum(1 for l in lines if l.endswith("] exit status 0")) != 1: problems.append("no exit status")
print("; ".join(problems[:5]))
PY
)
  [ -z "$traced" ] && [ -s "$work/trace.err" ] && passed=$((passed + 1)) && echo "ok --all --trace, eighteen receivers" ||
    fail "--all --trace, eighteen receivers: $traced"
}

# Threads refused after the first (a tasks limit): every receiver is still
# cleared, on the threads there are. Ctrl-C while two silent receivers hold
# those threads: the clears under way end, the two never started are said
# to be, and the status is Ctrl-C's.
stopped_and_refused_cases() {
  local asan_off="ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
  bed "node=3 usb=91-2" "node=4 usb=91-3" "node=5 usb=91-4" "node=6 usb=91-5" -- \
    env LD_PRELOAD="$refuse_threads" "$asan_off" "$veltrix" --all
  check "--all, threads refused" $? 0 "$(cut -f2 "$work/out" | sort | uniq -c | tr -s ' ')" " 4 清除接收器配对成功" \
    3 cleared 4 cleared 5 cleared 6 cleared
  ! grep -q "terminate called\|cannot be preloaded" "$work/err" || fail "--all, threads refused: aborted, or not refused"

  # shellcheck disable=SC2016
  bed "node=3 usb=91-2 args='--fault silence'" "node=4 usb=91-3 args='--fault silence'" "node=5 usb=91-4" \
    "node=6 usb=91-5" -- sh -c '
    env LD_PRELOAD="$1" "$2" "$0" --all --trace > stopped.out 2> stopped.err & p=$!
    for i in $(seq 300); do
      grep -q "output report .*#hidraw3&" stopped.err && grep -q "output report .*#hidraw4&" stopped.err && break
      sleep 0.1
    done
    kill -INT $p; wait $p; echo $? > stopped.status' "$veltrix" "$refuse_threads" "$asan_off"
  local one="\\\\?\\hid#vid_2541&pid_2547#" rest="&$token&0000#$guid"$'\t'
  check "--all, Ctrl-C beside two silent receivers" "$(cat "$work/stopped.status")" 130 "" "" 5 present 6 present
  matches "$(cat "$work/stopped.out")" \
    "$one$(node 3)$rest"'获取设备信息失败'$'\n'"$one$(node 4)$rest"'获取设备信息失败'$'\n'"$one$(node 5)$rest"'未开始 (已中断)'$'\n'"$one$(node 6)$rest"'未开始 (已中断)' ||
    fail "--all, Ctrl-C: lines [$(cat "$work/stopped.out")]"
  grep -q "^veltrix: 4 个接收器: 获取设备信息失败 2, 未开始 (已中断) 2$" "$work/stopped.err" || fail "--all, Ctrl-C: counts"
  [ "$(requests 5) $(requests 6)" = "0 0" ] || fail "--all, Ctrl-C: a receiver after the stop was reached"

  # The plain clear: Ctrl-C lets the clear under way end, and its outcome
  # and status are given (not Ctrl-C's, nor nothing at all).
  # shellcheck disable=SC2016
  bed "node=3 usb=91-2 args='--fault silence'" -- sh -c '
    "$0" --trace > plain.out 2> plain.err & p=$!
    for i in $(seq 300); do grep -q "output report" plain.err && break; sleep 0.1; done
    kill -INT $p; wait $p; echo $? > plain.status' "$veltrix"
  check "the clear, Ctrl-C during it" "$(cat "$work/plain.status")" 2 "" ""
  grep -qx "获取设备信息失败" "$work/plain.err" || fail "the clear, Ctrl-C during it: no outcome [$(cat "$work/plain.err")]"
}

# The cases that need no kernel of their own: the program's own descriptors
# and output, a composite device still coming up, the installed rule read by
# the hint, waiting where the user may not open the receiver or netlink is refused.
fuse_cases() {
  bed "node=4 usb=91-3" "node=7 usb=92-1.2" -- sh -c '"$0" <&- 2>&-' "$veltrix"
  check "standard input and error closed" $? 0 "$(cat "$work/out")" "$cleared" 4 present 7 cleared
  [ "$(strays 4) $(strays 7)" = "0 0" ] || fail "standard input and error closed: writes beyond the reports reached a receiver"

  # A clear's status tells the clear whatever became of its output; list,
  # devices and --version fail when theirs cannot be written.
  # shellcheck disable=SC2016
  bed "node=3 usb=91-2" -- bash -c '
    "$0" | :
    echo "clear, closed pipe: ${PIPESTATUS[0]}"
    for what in list devices --version; do "$0" $what > /dev/full 2>> full.err; echo "$what, full: $?"; done
    grep -c "^veltrix: 无法写出结果: No space left on device$" full.err' "$veltrix"
  check "output that cannot be written" $? 0 "$(cat "$work/out")" \
    $'clear, closed pipe: 0\nlist, full: 1\ndevices, full: 1\n--version, full: 1\n3' 3 cleared

  # The configuration says two interfaces while only interface 0 is there yet.
  bed "node=5 usb=91-4 interfaces=2" -- "$veltrix" list
  check "composite device still coming up" $? 0 "$(cat "$work/out")" \
    "Nick_00"$'\t'"\\\\?\\hid#vid_2541&pid_2547&mi_00#hidraw5&$token&0000#$guid"

  # The hint reads the installed rule: the project's covers 2541:254F, the
  # rule as it was before did not.
  sed 's/254\[789AF\]/254[789A]/' "$rule" > "$work/old.rules"
  local which want
  for which in "$rule" "$work/old.rules"; do
    want="而这不是那个会话"
    [ "$which" = "$rule" ] || want="请安装 udev 规则 .* 不包括这个接收器)$"
    # shellcheck disable=SC2016
    bed "node=3 usb=91-2 pid=254f args='--mode 600'" -- sh -c 'mount -t tmpfs tmpfs /etc/udev/rules.d &&
      cp "$1" /etc/udev/rules.d/70-veltrix.rules &&
      exec setpriv --reuid=nobody --regid=nogroup --clear-groups "$0"' "$veltrix" "$which"
    check "hint with rule ${which##*/}" $? 1 "$(cat "$work/out")" '没有找到Tavrin的设备' 3 present
    grep -q "^veltrix: 无权打开 /dev/hidraw3: .*$want" "$work/err" ||
      fail "hint with rule ${which##*/}: not [$want]"
  done

  # Waiting: a receiver the user may not open is named at once, and the wait
  # goes on for one that opens; without netlink there is nothing to wait on.
  bed "node=3 usb=91-2 args='--mode 600'" -- setpriv --reuid=nobody --regid=nogroup --clear-groups \
    "$veltrix" --wait=1
  check "waiting beside a receiver that may not be opened" $? 1 "$(cat "$work/out")" '没有找到Tavrin的设备' 3 present
  grep -q "^veltrix: 无权打开 /dev/hidraw3: " "$work/err" || fail "waiting: no hint"
  # Completions: what bash offers, each word read back by the shell as the
  # path or option it stands for; zsh's and fish's parse, fish's offers --device.
  # shellcheck disable=SC2016
  bed "node=4 usb=91-3" "node=7 usb=92-1.2" -- env PATH="$(dirname "$veltrix"):$PATH" bash -c '
    source "$0/veltrix.bash"
    offer() {
      COMP_WORDS=("$@")
      COMP_CWORD=$(($# - 1))
      _veltrix
      local word
      for word in "${COMPREPLY[@]}"; do eval "printf %s\\| $word"; done
      echo
    }
    offer veltrix ""
    offer veltrix --d
    offer veltrix --device ""
    offer veltrix --device "/dev/hidraw7"
    offer veltrix --device = ""
    offer veltrix --device = "/dev/hidraw7"
    offer veltrix --device=/dev/hidraw7
    veltrix list | cut -f2 | tr "\n" "|"' "$completions"
  local status=$? listed
  listed=$(tail -n 1 "$work/out")
  [[ $listed == *hidraw4*'|'*hidraw7*'|' ]] || fail "bash completion: the receivers are not listed [$listed]"
  check "bash completion" $status 0 "$(head -n 7 "$work/out")" \
    "list|devices|status|--device|--all|--wait|--wait=|--json|--trace|--emulate|--help|--version|"$'\n'"--device|"$'\n'"$listed/dev/hidraw4|/dev/hidraw7|"$'\n'"/dev/hidraw7|"$'\n'"$listed/dev/hidraw4|/dev/hidraw7|"$'\n'"/dev/hidraw7|"$'\n'"--device=/dev/hidraw7|"
  zsh -n "$completions/_veltrix" && fish -n "$completions/veltrix.fish" &&
    [ "$(fish -c "source $completions/veltrix.fish; complete -C 'veltrix --d'" | cut -f1)" = --device ] &&
    passed=$((passed + 1)) && echo "ok zsh and fish completions" || fail "zsh or fish completion"

  all_receivers_cases

  bed "node=0 usb=91-1 vid=046d pid=c077 args='--device mouse'" -- env LD_PRELOAD="$refuse_netlink" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$veltrix" --wait=30
  check "waiting without netlink" $? 1 "$(cat "$work/out")" '没有找到Tavrin的设备'
  grep -q "^veltrix: 无法等待设备插入: listen for device events: Address family not supported" \
    "$work/err" || fail "waiting without netlink: nothing said"
  # Ctrl-C still ends a wait where signalfd is refused: sent once the program
  # says it waits (it takes Ctrl-C from then on), however long it took to start.
  # shellcheck disable=SC2016
  bed "node=0 usb=91-1 vid=046d pid=c077 args='--device mouse'" -- sh -c \
    ': > waiting.err
     env LD_PRELOAD="$1" ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$0" --wait 2> waiting.err & p=$!
     for i in $(seq 300); do grep -q "^veltrix: 等待接收器插入" waiting.err && break; sleep 0.1; done
     kill -INT $p; wait $p; status=$?; cat waiting.err >&2; exit $status' "$veltrix" "$refuse_signalfd"
  check "Ctrl-C ends a wait without signalfd" $? 1 "$(cat "$work/out")" '没有找到Tavrin的设备'
  # A program's monitor where none can be made: no monitor, and why.
  bed "node=3 usb=91-2" -- env LD_PRELOAD="$refuse_netlink" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$watch" --present 0
  check "monitor without netlink" $? 1 "$(cat "$work/out")" ''
  grep -q "^watch_receivers: listen for device events: Address family not supported" "$work/err" ||
    fail "monitor without netlink: nothing said"
}

bed "node=3 usb=91-2" -- /usr/bin/true
probe=$?
if [ $probe = 77 ]; then
  if [ -n "${CI:-}" ]; then echo "FAILED: the hidraw test bed cannot be built here (CI must run it)"; cat "$work/err"; exit 1; fi
  echo "hidraw test bed not available here (needs root, FUSE, mount namespaces): skipped"; cat "$work/err"; exit 0
fi
[ $probe = 0 ] || { echo "FAILED: the hidraw test bed does not start"; cat "$work/err"; exit 1; }

fuse_cases
run_cases
[ "$failures" = 0 ]
