# The cases of veltrix on a machine with emulated HID devices, shared by the
# hidraw test bed (FUSE nodes, hidraw_e2e.sh) and the real kernel in a virtual
# machine (USB devices over USB/IP, tests/vm/usb_e2e.sh). The sourcing script
# sets $veltrix, $watch (the example watch_receivers) and bed_command (the bed program and its options, taking
# --device DEVICE... -- COMMAND), then gives two functions:
#   pairing N   what the device given as node=N was left with (present or cleared)
#   node N      the hidraw node the device node=N got (hidrawK)
# and calls run_cases. Each case checks the printed outcome, the exit status
# and what each emulated device was left with.
# The outcomes exactly as the dialog shows them.
export LC_ALL=zh_CN.UTF-8
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
failures=0
passed=0
cleared=$'清除接收器配对成功\n成功'
guid='{4d1e55b2-f16f-11cf-88cb-001111000030}'
# A path's token of its USB device (a hash of the serial number or bus
# position): expected outputs take any eight hexadecimal digits there.
token='@TOKEN@'

# matches TEXT WANT: TEXT is WANT, with any token where WANT says @TOKEN@.
matches() {
  local pattern=$2 special
  for special in '\' '?' '*' '['; do pattern=${pattern//"$special"/"\\$special"}; done
  pattern=${pattern//@TOKEN@/[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]}
  # shellcheck disable=SC2053
  [[ "$1" == $pattern ]]
}

fail() { failures=$((failures + 1)); printf 'FAILED %s\n' "$*"; }

# check NAME STATUS WANT_STATUS OUTPUT WANT_OUTPUT [NODE WANT_PAIRING]...
check() {
  local name=$1 status=$2 want_status=$3 output=$4 want_output=$5
  shift 5
  local ok=1 detail=""
  [ "$status" = "$want_status" ] || { ok=0; detail+=" status $status (want $want_status)"; }
  # A failure's outcome line goes to standard error, among the bed's reports.
  if [ "$want_status" != 0 ] && [ -n "$want_output" ]; then
    [ -z "$output" ] && grep -Fxq "$want_output" "$work/err" ||
      { ok=0; detail+=" output [$output], no line [$want_output] on standard error"; }
  else
    matches "$output" "$want_output" || { ok=0; detail+=" output [$output] (want [$want_output])"; }
  fi
  while [ $# -gt 0 ]; do
    local left
    left=$(pairing "$1")
    [ "$left" = "$2" ] || { ok=0; detail+=" node=$1 pairing [$left] (want $2)"; }
    shift 2
  done
  if [ $ok = 1 ]; then passed=$((passed + 1)); echo "ok $name"; else fail "$name:$detail"; cat "$work/err"; fi
}

# bed DEVICE... -- COMMAND...: runs COMMAND with those devices attached (in
# $work), its output in $work/out, its standard error and the devices'
# reports in $work/err.
bed() {
  local args=()
  while [ "$1" != "--" ]; do args+=(--device "$1"); shift; done
  shift
  (cd "$work" && "${bed_command[@]}" "${args[@]}" -- timeout 60 "$@") > "$work/out" 2> "$work/err"
}

# run_case NAME WANT_STATUS WANT_OUTPUT WANT_PAIRING [device options]: one receiver.
run_case() {
  local name=$1 want_status=$2 want_output=$3 want_pairing=$4
  shift 4
  bed "node=3 usb=91-2 args='$*'" -- "$veltrix"
  check "$name" $? "$want_status" "$(cat "$work/out")" "$want_output" 3 "$want_pairing"
}

run_cases() {
  run_case "receiver cleared" 0 "$cleared" cleared
  run_case "receiver cleared, protected answers" 0 "$cleared" cleared --protect
  run_case "receiver cleared, 32-byte reports" 0 "$cleared" cleared --report-len 32
  # Zero bytes after the descriptor's end, as cheap receivers have, up to the
  # longest descriptor there is (4096 bytes, one more than HIDIOCGRDESC hands out).
  run_case "receiver cleared, descriptor padded with zeros to 4096 bytes" 0 "$cleared" cleared --pad-to 4096
  run_case "mouse still on" 4 '请关闭配对鼠标,否则配对清除不掉' present --mouse-on
  run_case "not a receiver" 3 '不是接收器' present --kind 1
  run_case "clear refused" 5 '清除失败' present --status 0007:23
  # A device with numbered reports cannot take report ID 0 (the transport's
  # only one): the first send fails, the procedure ends, nothing hangs.
  run_case "numbered reports" 2 '获取设备信息失败' present --device numbered
  # Unplugged in the middle of the first answer (8-byte reports): the receive
  # times out on the vanished node; after the first whole answer: the next send fails.
  run_case "unplugged while answering" 2 '获取设备信息失败' present --report-len 8 --unplug-after 1
  run_case "unplugged between commands" 5 '清除失败' present --unplug-after 1

  # No HID device at all beyond a foreign one.
  bed "node=0 usb=91-1 vid=046d pid=c077 args='--device mouse'" -- "$veltrix"
  check "foreign device only" $? 1 "$(cat "$work/out")" '没有找到Tavrin的设备'
  # The listing says on standard error that it found nothing.
  bed "node=0 usb=91-1 vid=046d pid=c077 args='--device mouse'" -- "$veltrix" list
  check "foreign device only, list" $? 1 "$(cat "$work/out")" ''
  grep -q '^veltrix: 没有找到Tavrin的设备$' "$work/err" || fail "list: nothing said of no receiver"

  # A foreign mouse listed before the receiver is passed over.
  bed "node=0 usb=91-1 vid=046d pid=c077 args='--device mouse'" "node=1 usb=91-2" -- "$veltrix"
  check "foreign device beside the receiver" $? 0 "$(cat "$work/out")" "$cleared" 1 cleared

  # Two receivers: both listed in node order; the device API opens the second.
  bed "node=4 usb=91-3" "node=7 usb=92-1.2" -- sh -c "'$veltrix' list && '$veltrix'"
  check "two receivers" $? 0 "$(cat "$work/out")" \
    "Nick_00"$'\t'"\\\\?\\hid#vid_2541&pid_2547#$(node 4)&$token&0000#$guid"$'\n'"Nick_01"$'\t'"\\\\?\\hid#vid_2541&pid_2547#$(node 7)&$token&0000#$guid"$'\n'"$cleared" \
    4 present 7 cleared
  grep -q "^veltrix: 2 个接收器已连接, 选了 .*(/dev/$(node 7)) (--device 选择另一个, --all 清除全部)$" "$work/err" ||
    fail "two receivers: which one is cleared is not said"
  # --all: three receivers cleared at once, one line each in the listing's order.
  local one="\\\\?\\hid#vid_2541&pid_2547#" rest="&$token&0000#$guid"$'\t清除接收器配对成功'
  bed "node=4 usb=91-3" "node=7 usb=92-1.2" "node=8 usb=92-1.3" -- "$veltrix" --all
  check "--all, three receivers" $? 0 "$(cat "$work/out")" \
    "$one$(node 4)$rest"$'\n'"$one$(node 7)$rest"$'\n'"$one$(node 8)$rest" 4 cleared 7 cleared 8 cleared
  # --device: exactly the receiver named, here by its node (the first listed).
  # shellcheck disable=SC2016
  bed "node=4 usb=91-3" "node=7 usb=92-1.2" -- sh -c \
    'node=$("$0" list | head -n 1 | sed "s/.*#\(hidraw[0-9]*\)&.*/\1/"); "$0" --device "/dev/$node"' "$veltrix"
  check "two receivers, --device names the first" $? 0 "$(cat "$work/out")" "$cleared" 4 cleared 7 present
  # (The node names below are the ones the run above gave.)
  # A name that resolves to no attached receiver's interface ends as no
  # receiver, says which name and why, and reaches no device; a relative
  # name is resolved as the shell would, through a symbolic link too.
  # shellcheck disable=SC2016
  bed "node=4 usb=91-3" "node=7 usb=92-1.2" -- sh -c '
    for name in /dev/hidraw99 garbage ./hidraw7 hidraw7 "$1" ""; do
      "$0" --device "$name" > /dev/null 2> names.err
      echo "$? $(grep -c "^veltrix: --device .*: " names.err) $(grep -c "^没有找到Tavrin的设备$" names.err)"
    done
    ln -s "/dev/$2" link7 && "$0" --device ./link7' "$veltrix" \
    "\\\\?\\hid#vid_2541&pid_2547#$(node 7)&00000000&0000#$guid" "$(node 7)"
  check "--device names no attached receiver, then a link to one" $? 0 "$(cat "$work/out")" \
    $'1 1 1\n1 1 1\n1 1 1\n1 1 1\n1 1 1\n64 0 0\n'"$cleared" 4 present 7 cleared
  # --wait with --device waits for that device alone: the receiver attached is not touched.
  bed "node=4 usb=91-3" -- "$veltrix" --wait=1 --device /dev/hidraw77
  check "--wait for a device not attached" $? 1 "$(cat "$work/out")" '没有找到Tavrin的设备' 4 present
  # A path that is not a receiver's: the foreign mouse's, which cannot be opened.
  # shellcheck disable=SC2016
  bed "node=0 usb=91-1 vid=046d pid=c077 args='--device mouse'" "node=1 usb=91-2" -- sh -c \
    'path=$("$0" devices | grep 046d: | cut -f1); "$0" --device "$path"' "$veltrix"
  check "--device names a mouse" $? 1 "$(cat "$work/out")" '没有找到Tavrin的设备' 1 present

  # --json: one document on standard output, read with a real parser; the
  # first receiver's name has quotes, a backslash and non-ASCII characters.
  local name='Quote " backslash \ 接收器 ü'
  # shellcheck disable=SC2016
  bed "node=4 usb=91-3 product='$name'" "node=7 usb=92-1.2" -- sh -c '
    "$0" list --json > list.json; echo "list $?" > statuses
    "$0" devices --json > devices.json; echo "devices $?" >> statuses
    "$0" status --json > status.json; echo "status $?" >> statuses
    "$0" --json --device /dev/hidraw99 > failed.json; echo "failed $?" >> statuses
    second=$("$0" list | sed -n "2s/.*#\(hidraw[0-9]*\)&.*/\1/p")
    "$0" --device "/dev/$second" --json > clear.json; echo "clear $?" >> statuses'  "$veltrix"
  if problems=$("$(dirname "${BASH_SOURCE[0]}")/check_json.py" "$work" "$(node 4)" "$(node 7)" "$name" 2>&1) &&
    [ "$(pairing 4) $(pairing 7)" = "present cleared" ]; then
    passed=$((passed + 1)); echo "ok --json documents"
  else
    fail "--json documents: $problems; pairing $(pairing 4) $(pairing 7)"; cat "$work/err"
  fi

  # status looks and changes nothing: what a clear would return, the pairing
  # kept, and no request beyond device information and the mouse check.
  local row want verdict requests got
  for row in "0|可以清除|2|" "4|清除会被拒绝: 请关闭配对鼠标,否则配对清除不掉|2|--mouse-on" \
    "3|清除会被拒绝: 不是接收器|1|--kind 1"; do
    IFS='|' read -r want verdict requests args <<< "$row"
    bed "node=3 usb=91-2 args='$args'" -- "$veltrix" status
    got=$?
    check "status${args:+ $args}" 0 0 "$got $(grep '^结论: ' "$work/out")" "$want 结论: $verdict" 3 present
    grep -q "^tavrin-.*: $requests requests answered; pairing data present" "$work/err" ||
      fail "status${args:+ $args}: not $requests requests"
  done

  # --trace: standard output as without it; on standard error the three
  # requests (0x20, 0x21, 0x23) and their protected answers in order, and no key.
  bed "node=3 usb=91-2 args='--protect'" -- "$veltrix" --trace
  check "--trace" $? 0 "$(cat "$work/out")" "$cleared" 3 cleared
  local frames
  frames=$(sed -n 's/.*\(link [a-z]* frame: seq [0-9]*\), command 0x06, mode \([01]\).*/\1 \2/p;
    s/.*output report 65 bytes .*: 00 aa 00 05 06 00 0[0-2] 00 20 00 01 00 \(2[0-3]\) .*/request 0x\1/p' "$work/err" |
    tr '\n' ',')
  [ "$frames" = "link send frame: seq 0 0,request 0x20,link receive frame: seq 0 1,link send frame: seq 1 0,request 0x21,link receive frame: seq 1 1,link send frame: seq 2 0,request 0x23,link receive frame: seq 2 1," ] ||
    fail "--trace: frames [$frames]"
  ! grep -qi "01 23 45 67 89 ab cd ef" "$work/err" || fail "--trace: the key is shown"

  # Composite device: a keyboard at interface 0 beside the receiver at
  # interface 1. The working configuration names interface 1.
  printf '[SE_CONFIG]\r\nqvsWorkVid=0x2541\r\nqvsWorkPid=0x2547\r\nqvsWorkMi=1\r\n' > "$work/wystFile.ini"
  bed "node=5 usb=91-4 if=0 args='--device keyboard'" "node=6 usb=91-4 if=1" -- "$veltrix"
  check "composite device, interface 1 configured" $? 0 "$(cat "$work/out")" "$cleared" 6 cleared
  rm "$work/wystFile.ini"
  # A keyboard collection beside the vendor collection on one node is kept by
  # the system, as on Windows: the listing passes it over.
  keyboard_and_vendor=05010906a1018501050719e029e715002501750195088102c00600ff0901a1018502150026ff007508954009018102954009029102c0
  bed "node=5 usb=91-4 args='--descriptor $keyboard_and_vendor'" -- "$veltrix" list
  check "keyboard collection beside the receiver's, not listed" $? 0 "$(cat "$work/out")" \
    "Nick_00"$'\t'"\\\\?\\hid#vid_2541&pid_2547&col02#$(node 5)&$token&0001#$guid"

  # A program's monitor, receivers attached first (the example
  # watch_receivers, --present): in node order; of a node with a keyboard
  # collection beside the receiver's, the receiver's alone; no foreign mouse.
  bed "node=0 usb=91-1 vid=046d pid=c077 args='--device mouse'" "node=3 usb=91-2" \
    "node=5 usb=91-4 args='--descriptor $keyboard_and_vendor'" -- "$watch" --present 0
  check "monitor, receivers attached" $? 0 "$(cat "$work/out")" \
    "arrived   2541:2547 /dev/$(node 3) \\\\?\\hid#vid_2541&pid_2547#$(node 3)&$token&0000#$guid"$'\n'"arrived   2541:2547 /dev/$(node 5) \\\\?\\hid#vid_2541&pid_2547&col02#$(node 5)&$token&0001#$guid"
  # One this user may not open is reported as such, with the reason.
  bed "node=3 usb=91-2 args='--mode 600'" -- setpriv --reuid=nobody --regid=nogroup --clear-groups "$watch" --present 0
  check "monitor, a receiver that may not be opened" $? 0 "$(cat "$work/out")" \
    "no access 2541:2547 /dev/$(node 3) open /dev/$(node 3): Permission denied"
  # Once its permissions let this user in (udev's MODE=, a seat's access list
  # given to the user), it arrives, though no device event comes for that.
  # shellcheck disable=SC2016
  bed "node=3 usb=91-2 args='--mode 644'" -- sh -c '
    setpriv --reuid=nobody --regid=nogroup --clear-groups "$0" --present 4 > watched & p=$!
    for i in $(seq 100); do [ -s watched ] && break; sleep 0.1; done
    chmod 666 "$(awk "{print \$4; exit}" watched)"; wait $p; cat watched' "$watch"
  check "monitor, a receiver that becomes openable" $? 0 "$(cat "$work/out")" \
    "no access 2541:2547 /dev/$(node 3) open /dev/$(node 3): Permission denied"$'\n'"arrived   2541:2547 /dev/$(node 3) \\\\?\\hid#vid_2541&pid_2547#$(node 3)&$token&0000#$guid"

  # Descriptors the kernel takes that Windows reads as the receiver's alone:
  # an Input item after the last collection or before the first, a numbered
  # feature report beside the unnumbered reports. The receiver is listed.
  receiver=0600ff0901a101150026ff007508954009018102954009029102c0
  for descriptor in "${receiver}750895018103" "750895018103$receiver" \
    0600ff0901a101150026ff00750895400901810295400902910285059508090bb102c0; do
    bed "node=5 usb=91-4 args='--descriptor $descriptor'" -- "$veltrix" list
    check "listed with descriptor $descriptor" $? 0 "$(cat "$work/out")" \
      "Nick_00"$'\t'"\\\\?\\hid#vid_2541&pid_2547#$(node 5)&$token&0000#$guid"
  done

  # A node the user may not open: the outcome as usual, and the hint.
  bed "node=3 usb=91-2 args='--mode 600'" -- setpriv --reuid=nobody --regid=nogroup --clear-groups "$veltrix"
  status=$?
  check "no permission" $status 1 "$(cat "$work/out")" '没有找到Tavrin的设备' 3 present
  grep -q "^veltrix: 无权打开 /dev/$(node 3): 请安装 udev 规则 .*70-veltrix.rules" "$work/err" ||
    fail "no permission: no hint on standard error"
  # Outside a Chinese locale the hint adds its English, as the outcome does,
  # and status gives it too.
  bed "node=3 usb=91-2 args='--mode 600'" -- setpriv --reuid=nobody --regid=nogroup --clear-groups \
    env LC_ALL=C.UTF-8 "$veltrix" status
  # Attached, so shown, with what a clear would meet: no receiver it may open.
  check "no permission, status" $? 1 "" "" 3 present
  grep -Fxq '结论 / verdict: 清除会被拒绝 / a clear would be refused: 没有找到Tavrin的设备 / no Tavrin receiver found' \
    "$work/out" || fail "no permission, status: no verdict of no receiver [$(cat "$work/out")]"
  grep -q "^veltrix: 无权打开 /dev/$(node 3): 请安装 udev 规则 .* / no permission to open /dev/$(node 3): install the udev rule " \
    "$work/err" || fail "no permission, status: no hint in both languages"
  # One that can be read but not written is of no use either: not listed, and named.
  bed "node=3 usb=91-2 args='--mode 644'" -- setpriv --reuid=nobody --regid=nogroup --clear-groups "$veltrix" list
  check "node not writable, list" $? 1 "$(cat "$work/out")" ''
  grep -q "^veltrix: 无权打开 /dev/$(node 3): " "$work/err" || fail "node not writable: no hint"

  # veltrix devices with descriptors recorded from real devices (with the
  # lengths Windows computed for them); the headset's two top-level collections
  # are two interfaces.
  gamepad=05010905a101a10009300931150026ffff350046ffff950275108102c0a10009330934150026ffff350046ffff950275108102c0a1000932150026ffff350046ffff950175108102c005091901291095107501810205010939150125083500463b10660e00750495018142750495018103750895028103c0
  keyboard=05010906a101050719e029e715002501750195088102750895018103190029dd150026dd0075089506810005081901290315002501750195039102750595019103c0
  headset=050c0901a10185011500250109e909ea750195028106950681018502050c09009510810285040900750895249102850509009520810285060900952491028507090095208102c006a0ff0903a1018503093075089520910285030930750895208102851409b109b209b509b709b315002501750195058106950381018515098c150027ffff00007510950181228519098d098f099e09dc1500250175019504912209d209d91500250175019502910695029101851a09b51500250175019501912295079101851b09cf09b575019502b12209de75019501b12309d89501b1229504b101090909170918091e0920092a75019506b1229502b101851f099c75019501810695078101c0
  mouse=05010902a1010901a100050919012905150025017501950581027501950381030600ff0940750895021581257f8102050109381581257f7508950181060930093116008026ff7f751095028106c00600ff0902150025017508955ab101c0
  bed "node=10 usb=93-1 vid=045e pid=02ff args='--descriptor $gamepad'" \
      "node=11 usb=93-2 vid=046a pid=0011 args='--descriptor $keyboard'" \
      "node=12 usb=93-3 vid=047f pid=c056 args='--descriptor $headset'" \
      "node=13 usb=93-4 vid=1532 pid=00a3 args='--descriptor $mouse'" -- "$veltrix" devices
  check "devices" $? 0 "$(cat "$work/out")" "$(printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' \
    "\\\\?\\hid#vid_045e&pid_02ff#$(node 10)&$token&0000#$guid" 045e:02ff 0001:0005 16 0 0 /dev/$(node 10) \
    "\\\\?\\hid#vid_046a&pid_0011#$(node 11)&$token&0000#$guid" 046a:0011 0001:0006 9 2 0 /dev/$(node 11) \
    "\\\\?\\hid#vid_047f&pid_c056&col01#$(node 12)&$token&0000#$guid" 047f:c056 000C:0001 33 37 0 /dev/$(node 12) \
    "\\\\?\\hid#vid_047f&pid_c056&col02#$(node 12)&$token&0001#$guid" 047f:c056 FFA0:0003 33 33 3 /dev/$(node 12) \
    "\\\\?\\hid#vid_1532&pid_00a3#$(node 13)&$token&0000#$guid" 1532:00a3 0001:0002 9 0 91 /dev/$(node 13))"

  echo "$passed passed, $failures failed"
}
