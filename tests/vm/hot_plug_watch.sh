#!/usr/bin/env bash
# Inside usbbed (tests/vm/guest-suite.sh, "receivers arriving and leaving"):
# the C example and the Python package watch while devices come and go.
# Devices: a receiver (node 3), a foreign mouse (node 0), a composite device
# whose interface 0 is a keyboard and interface 1 the receiver (nodes 5, 6);
# the working configuration in the current directory names interface 1.
# Sequence: the composite device unplugged; the watchers start (--present:
# the receiver arrives); the mouse unplugged and plugged in again (nothing);
# the composite device plugged in (its receiver interface arrives); the
# receiver unplugged (left) and plugged in again (arrived). Prints the
# receiver's node at the end, and the composite's receiver node.
# Usage: hot_plug_watch.sh WATCH_RECEIVERS PYTHON_WATCHER OUT_DIR
set -u
watch=$1 pywatch=$2 out=$3
# The last interface's node (a composite device's receiver is its interface 1).
node_of() { basename "$(ls -d "$1"/*/*/hidraw/hidraw* 2> /dev/null | sort | tail -n 1)"; }
lines() {
  local file
  for file in "$out/c.out" "$out/py.out"; do
    for _ in $(seq 600); do [ "$(wc -l < "$file")" -ge "$1" ] && continue 2; sleep 0.1; done
    echo "$file: not $1 lines"; return 1
  done
}
back() { for _ in $(seq 300); do [ -n "$(node_of "$1")" ] && return 0; sleep 0.1; done; return 1; }
gone() { for _ in $(seq 300); do [ -e "$1" ] || return 0; sleep 0.1; done; return 1; }

kill -USR1 "$USBBED_SERVER_5" && gone "$USBBED_USB_5" || exit 1
: > "$out/c.out"
: > "$out/py.out"
"$watch" --present 300 > "$out/c.out" &
c=$!
"$pywatch" --present 300 > "$out/py.out" &
py=$!
lines 1 || exit 1
kill -USR1 "$USBBED_SERVER_0" && gone "$USBBED_USB_0" && kill -USR2 "$USBBED_SERVER_0" && back "$USBBED_USB_0" || exit 1
kill -USR2 "$USBBED_SERVER_5" && lines 2 || exit 1
kill -USR1 "$USBBED_SERVER_3" && lines 3 || exit 1
kill -USR2 "$USBBED_SERVER_3" && lines 4 && back "$USBBED_USB_3" || exit 1
sleep 2
kill "$c" "$py"
echo "receiver $(node_of "$USBBED_USB_3")"
echo "composite $(node_of "$USBBED_USB_5")"
