#!/usr/bin/env bash
# The Linux HID suite on a real kernel: runs inside the virtual machine
# (tests/vm/vm-run.py), where tavrin-usb attaches emulated devices as USB
# devices through vhci-hcd and the kernel's own USB core, usbhid, hidraw,
# sysfs and udev present them. Usage: guest-suite.sh NATIVE_BUILD_DIR
set -u
build=$(realpath "$1")
here="$(realpath "$(dirname "$0")")"
veltrix=$build/app/cli/veltrix
server=$build/emulator/tavrin-usb
bedtests=$build/tests/hidraw/hidraw_bed_tests
rule=$here/../../packaging/linux/70-veltrix.rules
failed=()
# The outcomes exactly as the dialog shows them.
export LC_ALL=zh_CN.UTF-8

usbbed() { "$here/usbbed.py" --server "$server" "$@"; }
# said_waiting FILE PID: waits (up to 60 s) until the veltrix of PID has said
# in FILE, its standard error, that it waits: it takes device events and
# Ctrl-C from then on, so a device plugged in or a signal sent after that
# line reaches the wait, however long the program took to start. FILE must
# be emptied before the program starts. False when it ended first or never
# said so.
said_waiting() {
  for _ in $(seq 600); do
    grep -q '^veltrix: 等待.* (Ctrl-C 停止)$' "$1" && return 0
    kill -0 "$2" 2> /dev/null || return 1
    sleep 0.1
  done
  return 1
}
# VELTRIX_GUEST_ONLY=NAME runs the steps whose names hold NAME alone (while
# working on one of them).
step() {
  local name=$1
  shift
  [[ -z "${VELTRIX_GUEST_ONLY:-}" || "$name" == *"$VELTRIX_GUEST_ONLY"* ]] || return 0
  echo "== $name"
  local began=$SECONDS
  "$@" || failed+=("$name")
  echo "($((SECONDS - began)) s)"
}

watch=$build/tests/hidraw/watch_receivers
step "veltrix end to end" bash "$here/usb_e2e.sh" "$veltrix" "$server" "$watch"

# The open by hub and port takes the receiver's hub from what the real
# sysfs says of its bus (the root hub has address 1).
in_process() {
  usbbed --device "node=0 usb=91-1 vid=046d pid=c077 args='--device mouse'" --device "node=3 usb=91-3" \
    --device "node=8 usb=91-5 pid=2560 args='--device collections'" -- \
    sh -c 'BED_RECEIVER_HUB=$(printf %x $(($(cat "$USBBED_USB_3/busnum") * 256 + 1))) exec "$0" --gtest_filter=HidrawBed.*' \
    "$bedtests" &&
    usbbed --device "node=3 usb=91-3 args='--report-len 8 --unplug-after 1'" -- \
      "$bedtests" --gtest_filter=HidrawBedUnplug.*
}
step "the stack in-process" in_process

# Unplugged and plugged in again on signals: the node goes and comes back,
# and the receiver is cleared through its new node.
replug() {
  # shellcheck disable=SC2016
  usbbed --device "node=3 usb=91-3" -- sh -c '
    kill -USR1 "$USBBED_SERVER_3"
    for i in $(seq 100); do [ -e "$USBBED_USB_3" ] || break; sleep 0.1; done
    [ ! -e "$USBBED_USB_3" ] || { echo "still plugged in"; exit 1; }
    kill -USR2 "$USBBED_SERVER_3"
    for i in $(seq 200); do ls "$USBBED_USB_3"/*/*/hidraw/hidraw* > /dev/null 2>&1 && break; sleep 0.1; done
    "$0"' "$veltrix" > /tmp/replug.out 2> /tmp/replug.err
  local status=$?
  cat /tmp/replug.out
  [ $status = 0 ] && grep -q '^usbbed hidraw3: pairing data cleared' /tmp/replug.err || { cat /tmp/replug.err; return 1; }
}
step "unplugged and plugged in again" replug

# --wait: a receiver plugged in while veltrix waits is cleared; a time-out
# and Ctrl-C end the wait with status 1. The device events come from the
# kernel here (no udevd) and from udevd in the udev step below.
waiting() {
  local status=0 got vpid
  : > /tmp/wait.err
  (cd /tmp && "$veltrix" --wait=60 > /tmp/wait.out 2> /tmp/wait.err) &
  vpid=$!
  said_waiting /tmp/wait.err "$vpid"
  # shellcheck disable=SC2016
  usbbed --device "node=3 usb=91-3" -- sh -c \
    'for i in $(seq 600); do kill -0 "$0" 2> /dev/null || exit 0; sleep 0.1; done; exit 1' "$vpid" 2> /tmp/wait.bed
  wait "$vpid"
  got=$?
  [ "$got" = 0 ] && [ "$(cat /tmp/wait.out)" = $'清除接收器配对成功\n成功' ] &&
    grep -q '^veltrix: 等待接收器插入' /tmp/wait.err && grep -q '^usbbed hidraw3: pairing data cleared' /tmp/wait.bed ||
    { echo "FAILED: plugged in while waiting: status $got"; cat /tmp/wait.out /tmp/wait.err /tmp/wait.bed; status=1; }
  "$veltrix" --wait=1 2> /tmp/wait.err
  got=$?
  [ "$got" = 1 ] && grep -q '^没有找到Tavrin的设备$' /tmp/wait.err ||
    { echo "FAILED: the wait's time-out: status $got"; cat /tmp/wait.err; status=1; }
  : > /tmp/wait.err
  "$veltrix" --wait 2> /tmp/wait.err &
  vpid=$!
  said_waiting /tmp/wait.err "$vpid"
  kill -INT "$vpid"
  wait "$vpid"
  got=$?
  [ "$got" = 1 ] && grep -q '^没有找到Tavrin的设备$' /tmp/wait.err ||
    { echo "FAILED: Ctrl-C while waiting: status $got"; cat /tmp/wait.err; status=1; }
  [ $status = 0 ] && echo "plugged in while waiting: cleared; time-out and Ctrl-C: status 1"
  return $status
}
step "waiting for a receiver" waiting

# A program's monitor on the real kernel, watched at once by the C example
# (watch_receivers) and by the Python package as pip installs it
# (tests/vm/hot_plug_watch.sh has the sequence, check_watch.py what each must
# have seen): a receiver unplugged and plugged in again, a composite device's
# receiver interface plugged in; nothing of a foreign mouse or a keyboard.
hot_plug() {
  local dir status=0
  dir=$(mktemp -d)
  cp -r "$here/../../bindings/python" "$dir/source"
  /usr/bin/python3 -m pip install --quiet --no-build-isolation --no-deps --target "$dir/python" "$dir/source" \
    > "$dir/pip.log" 2>&1 || { cat "$dir/pip.log"; return 1; }
  printf '[SE_CONFIG]\r\nqvsWorkVid=0x2541\r\nqvsWorkPid=0x2547\r\nqvsWorkMi=1\r\n' > "$dir/wystFile.ini"
  (cd "$dir" && PYTHONPATH="$dir/python" LD_LIBRARY_PATH="$build/lib" usbbed --device "node=3 usb=91-3" \
    --device "node=0 usb=91-1 vid=046d pid=c077 args='--device mouse'" \
    --device "node=5 usb=91-4 if=0 args='--device keyboard'" --device "node=6 usb=91-4 if=1" -- \
    "$here/hot_plug_watch.sh" "$watch" "$here/watch_receivers.py" "$dir") > "$dir/bed.out" 2> "$dir/bed.err" ||
    { cat "$dir/bed.out" "$dir/bed.err" "$dir/c.out" "$dir/py.out"; rm -rf "$dir"; return 1; }
  cat "$dir/c.out"
  local receiver composite
  receiver=$(sed -n 's/^receiver //p' "$dir/bed.out")
  composite=$(sed -n 's/^composite //p' "$dir/bed.out")
  "$here/check_watch.py" "$dir/c.out" "$receiver" "$composite" || status=1
  "$here/check_watch.py" "$dir/py.out" "$receiver" "$composite" || status=1
  cmp -s "$dir/c.out" "$dir/py.out" || { echo "FAILED: the Python package saw other events"; status=1; }
  rm -rf "$dir"
  return $status
}
step "receivers arriving and leaving" hot_plug

# The desktop window on the real kernel: open with no receiver, then the
# receiver plugged in enables its button, which clears it
# (tests/gtk/window_test.py has the case).
window_plugged_in() {
  local window=$build/app/gtk/tree/bin/veltrix-gtk dir status=0
  [ -x "$window" ] || { echo "the window is not built here; skipped"; return 0; }
  dir=$(mktemp -d)
  # The guest's root is read-only: the session's files (dconf, the
  # accessibility bus's socket) go to a home of its own.
  # shellcheck disable=SC2016
  HOME=$dir XDG_RUNTIME_DIR=$dir usbbed --device "node=3 usb=91-3" -- sh -c '
    gone() { for i in $(seq 300); do [ -e "$1" ] || return 0; sleep 0.1; done; return 1; }
    kill -USR1 "$USBBED_SERVER_3" && gone "$USBBED_USB_3" || exit 1
    /usr/bin/python3 "$3" --xvfb "-screen 0 640x480x24" -- \
      dbus-run-session -- /usr/bin/python3 "$0" --inside "plugged in" "$1" "$2"
  ' "$here/../gtk/window_test.py" "$window" "$dir" "$here/../support/child_processes.py" > "$dir/out" 2> "$dir/err" ||
    status=1
  grep -q '^usbbed hidraw3: pairing data cleared;' "$dir/err" || { echo "FAILED: the receiver was not cleared"; status=1; }
  [ $status = 0 ] || cat "$dir/out" "$dir/err"
  rm -rf "$dir"
  return $status
}
step "the window sees a receiver plugged in" window_plugged_in

# A named device on the real kernel: a listed path whose node another
# receiver has taken since does not open it; --wait --device waits for the
# node named, which a receiver plugged in later takes, and leaves the
# receiver already attached alone.
named_device() {
  # shellcheck disable=SC2016
  usbbed --device "node=3 usb=91-3" --device "node=4 usb=91-4" -- sh -c '
    node_of() { basename "$(ls -d "$1"/*/*/hidraw/hidraw* 2> /dev/null)"; }
    gone() { for i in $(seq 100); do [ -e "/dev/$1" ] || return 0; sleep 0.1; done; return 1; }
    back() {
      for i in $(seq 200); do
        n=$(node_of "$1")
        [ -n "$n" ] && [ -e "/dev/$n" ] && return 0
        sleep 0.1
      done
      return 1
    }
    a=$(node_of "$USBBED_USB_3")
    b=$(node_of "$USBBED_USB_4")
    path_a=$("$0" devices | grep "#$a&" | cut -f1)
    kill -USR1 "$USBBED_SERVER_3" "$USBBED_SERVER_4"
    gone "$a" && gone "$b" || exit 1
    kill -USR2 "$USBBED_SERVER_4"
    back "$USBBED_USB_4" || exit 1
    [ "$(node_of "$USBBED_USB_4")" = "$a" ] || { echo "the second receiver did not take $a"; exit 1; }
    "$0" --device "$path_a" > /dev/null 2>&1
    echo "the old path of $a: $?"
    : > /tmp/named.wait
    "$0" --wait=60 --device "/dev/$b" 2> /tmp/named.wait &
    vpid=$!
    for i in $(seq 600); do grep -q "^veltrix: 等待 /dev/$b 插入" /tmp/named.wait && break; sleep 0.1; done
    kill -USR2 "$USBBED_SERVER_3"
    wait "$vpid"
    echo "waiting for /dev/$b: $?"
    cat /tmp/named.wait >&2' "$veltrix" > /tmp/named.out 2> /tmp/named.err
  local status=$?
  cat /tmp/named.out
  [ $status = 0 ] && grep -q '^the old path of hidraw[0-9]*: 1$' /tmp/named.out &&
    grep -q '^waiting for /dev/hidraw[0-9]*: 0$' /tmp/named.out &&
    grep -q '^usbbed hidraw3: pairing data cleared' /tmp/named.err &&
    grep -q '^usbbed hidraw4: pairing data present' /tmp/named.err || { cat /tmp/named.err; return 1; }
}
step "a named device" named_device

# udev: the project's rule tags the node of a receiver's vendor-defined
# interface for the seat's user, and neither the receiver's keyboard
# interface, a device of the same vendor the table does not name nor a
# foreign mouse; veltrix works with udev running as without.
with_udev() {
  # udevadm ignores settle and control requests in a chroot unless told.
  export SYSTEMD_IGNORE_CHROOT=1
  mkdir -p /run/udev/rules.d
  cp "$rule" /run/udev/rules.d/
  /lib/systemd/systemd-udevd --daemon || return 1
  local out=/tmp/udev-check status=0
  # shellcheck disable=SC2016
  usbbed --device "node=0 usb=91-1 vid=046d pid=c077 args='--device mouse'" \
    --device "node=1 usb=91-2 if=0 args='--device keyboard'" --device "node=2 usb=91-2 if=1" \
    --device "node=3 usb=91-3 pid=9999" -- sh -c '
    udevadm settle -t 30
    for n in 0 1 2 3; do
      node=$(sed -n "s|^usbbed: hidraw$n is \(/dev/hidraw[0-9]*\)$|\1|p" "$0")
      echo "hidraw$n TAGS=$(udevadm info --query=property "$node" | sed -n "s/^TAGS=//p")"
    done
    "$1" devices | cut -f2,3,7 | sed "s|/dev/hidraw[0-9]*|node|"
    # Without a seat session (no logind here) the tag gives nobody access:
    # the hint says the rule is there but this session is not covered.
    setpriv --reuid=nobody --regid=nogroup --clear-groups env LC_ALL=C.UTF-8 "$1" list 2>&1 | sed -n "s/.*\(this is not that session\).*/hint: \1/p"
    cd /tmp && printf "[SE_CONFIG]\nqvsWorkMi=1\n" > wystFile.ini && "$1"' "$out.err" "$veltrix" > "$out" 2> "$out.err"
  [ $? = 0 ] || status=1
  # A wait with udev running: its events come once the rules have run.
  : > "$out.wait"
  (cd /tmp && "$veltrix" --wait=60 > "$out.wait" 2>&1) &
  local vpid=$!
  said_waiting "$out.wait" "$vpid"
  # shellcheck disable=SC2016
  usbbed --device "node=3 usb=91-3" -- sh -c \
    'for i in $(seq 600); do kill -0 "$0" 2> /dev/null || exit 0; sleep 0.1; done; exit 1' "$vpid" 2> /dev/null
  wait "$vpid" || { echo "FAILED: the wait with udev running"; cat "$out.wait"; status=1; }
  # The product veltrix tries first is covered too.
  # shellcheck disable=SC2016
  usbbed --device "node=5 usb=91-4 pid=254f" -- sh -c 'udevadm settle -t 30
    node=$(basename "$(ls -d "$USBBED_USB_5"/*/*/hidraw/hidraw*)")
    echo "254F TAGS=$(udevadm info --query=property "/dev/$node" | sed -n "s/^TAGS=//p")"' >> "$out" 2>> "$out.err"
  grep -q '^254F TAGS=.*:uaccess:' "$out" || { echo "FAILED: the 254F receiver's node has no uaccess tag"; status=1; }
  udevadm control --exit
  cat "$out"
  grep -q '^hidraw2 TAGS=.*:uaccess:' "$out" || { echo "FAILED: the receiver's node has no uaccess tag"; status=1; }
  for n in 0 1 3; do
    if grep -q "^hidraw$n TAGS=.*:uaccess:" "$out"; then echo "FAILED: hidraw$n has the uaccess tag"; status=1; fi
  done
  grep -q $'^2541:2547\tFF00:0001\tnode$' "$out" || { echo "FAILED: veltrix devices does not list the receiver"; status=1; }
  grep -q '^成功$' "$out" || { echo "FAILED: no clear with udev running"; status=1; }
  grep -q '^hint: this is not that session$' "$out" || { echo "FAILED: no hint of a session the rule does not cover"; status=1; }
  grep -q '^usbbed hidraw2: pairing data cleared' "$out.err" || { echo "FAILED: the receiver kept its pairing data"; status=1; }
  [ $status = 0 ] || cat "$out.err"
  return $status
}
step "udev" with_udev

# A program's monitor where udevd runs and no rule lets this user open the
# receiver: it is unopenable; once a rule is installed and `udevadm trigger`
# run (as the README says), it arrives, with no device plugged in.
rule_installed_later() {
  export SYSTEMD_IGNORE_CHROOT=1
  mkdir -p /run/udev/rules.d
  rm -f /run/udev/rules.d/*.rules
  /lib/systemd/systemd-udevd --daemon || return 1
  local out=/tmp/rule-later status=0
  # shellcheck disable=SC2016
  usbbed --device "node=3 usb=91-3" -- sh -c '
    udevadm settle -t 30
    setpriv --reuid=nobody --regid=nogroup --clear-groups "$0" --present 600 > /tmp/rule-later.watch & p=$!
    for i in $(seq 300); do [ -s /tmp/rule-later.watch ] && break; sleep 0.1; done
    echo "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"2541\", MODE=\"0666\"" > /run/udev/rules.d/71-everyone.rules
    udevadm control --reload
    udevadm trigger --subsystem-match=hidraw
    for i in $(seq 600); do grep -q "^arrived" /tmp/rule-later.watch && break; sleep 0.1; done
    kill $p; cat /tmp/rule-later.watch' "$watch" > "$out" 2> "$out.err" || status=1
  udevadm control --exit
  rm -f /run/udev/rules.d/71-everyone.rules
  cat "$out"
  grep -q '^no access 2541:2547 /dev/hidraw[0-9]* open /dev/hidraw[0-9]*: Permission denied$' "$out" ||
    { echo "FAILED: the receiver was not unopenable before the rule"; status=1; }
  grep -q '^arrived   2541:2547 /dev/hidraw' "$out" || { echo "FAILED: the receiver did not arrive after the rule"; status=1; }
  [ $status = 0 ] || cat "$out.err"
  return $status
}
step "a rule installed later" rule_installed_later

# The time of a whole clear on this kernel (under emulation: slower than on
# hardware), and how often the receiver's polling was started: usbhid starts
# it (and sleeps 50 ms) at every first open of the node, so listing must not
# open it and a clear opens it once.
timing() {
  local status=0 starts
  # shellcheck disable=SC2016
  usbbed --device "node=3 usb=91-3" -- sh -c '
    for what in devices list; do
      start=$(date +%s%N)
      "$0" $what > /dev/null
      echo "$what: $((($(date +%s%N) - start) / 1000000)) ms"
    done' "$veltrix" 2> /tmp/timing.err
  starts=$(sed -n 's/^usbbed hidraw3: .*polling started \([0-9]*\) times.*/\1/p' /tmp/timing.err)
  echo "polling started by devices and list: $starts"
  [ "$starts" = 0 ] || { echo "FAILED: listing started the receiver's polling"; status=1; }
  # shellcheck disable=SC2016
  usbbed --device "node=3 usb=91-3" -- sh -c '
    start=$(date +%s%N)
    "$0" > /dev/null
    echo "clear: $((($(date +%s%N) - start) / 1000000)) ms"' "$veltrix" 2> /tmp/timing.err
  starts=$(sed -n 's/^usbbed hidraw3: .*polling started \([0-9]*\) times.*/\1/p' /tmp/timing.err)
  echo "polling started by a clear: $starts"
  [ "$starts" = 1 ] || { echo "FAILED: a clear started the receiver's polling $starts times"; status=1; }
  grep -q '^usbbed hidraw3: pairing data cleared' /tmp/timing.err || { echo "FAILED: not cleared"; status=1; }
  return $status
}
step "timings" timing

# A clear against its floor (tests/vm/clear_floor.cpp: the node opened, the
# 100 ms, the three exchanges): seven pairs, each clear's wall time over the
# floor's beside it, and the median; beside them what `veltrix --version`
# takes, the start and end of the program with nothing to do. Printed, not
# judged: a benchmark.
floor_ratio() {
  # shellcheck disable=SC2016
  usbbed --device "node=3 usb=91-3" -- sh -c '
    node=/dev/$(basename "$(ls -d "$USBBED_USB_3"/*/*/hidraw/hidraw*)")
    for i in 1 2 3 4 5 6 7; do
      start=$(date +%s%N); "$0" > /dev/null || exit 1; middle=$(date +%s%N)
      "$1" "$node" || exit 1; end=$(date +%s%N)
      "$0" --version > /dev/null || exit 1; last=$(date +%s%N)
      echo "$(( (middle - start) / 1000 )) $(( (end - middle) / 1000 )) $(( (last - end) / 1000 ))"
    done' "$veltrix" "$build/tests/vm/clear_floor" > /tmp/floor.out 2> /tmp/floor.err || { cat /tmp/floor.err; return 1; }
  python3 -c '
import statistics, sys
runs = [tuple(map(int, line.split())) for line in open(sys.argv[1])]
ratios = sorted(c / f for c, f, _ in runs)
median = lambda i: statistics.median(run[i] for run in runs) / 1000
print("clear / floor: median %.2f (%.2f to %.2f); clear %d ms, floor %d ms, veltrix --version %d ms (medians)" % (
    statistics.median(ratios), ratios[0], ratios[-1], median(0), median(1), median(2)))' /tmp/floor.out
}
step "a clear against its floor" floor_ratio

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED on the real kernel: ${failed[*]}"
  exit 1
fi
echo "the Linux HID suite passed on the real kernel"
