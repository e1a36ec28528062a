#!/usr/bin/env python3
"""Checks what a watcher (examples/watch_receivers.c, or the Python package's
tests/vm/watch_receivers.py) printed in tests/vm/hot_plug_watch.sh: the
receiver attached at the start, the composite device's receiver interface
plugged in, the receiver unplugged and plugged in again; nothing of the
foreign mouse nor of the composite device's keyboard. Each event's node is the
one its path names.

Usage: check_watch.py OUTPUT RECEIVER_NODE COMPOSITE_NODE
  RECEIVER_NODE   the receiver's node once it was back
  COMPOSITE_NODE  the composite device's receiver interface's node"""
import re
import sys

EVENT = re.compile(r"(arrived|left) +2541:2547 /dev/(hidraw\d+) "
                   r"(\\\\\?\\hid#vid_2541&pid_2547(&mi_01)?#(hidraw\d+)&[0-9a-f]{8}&0000#\{[-0-9a-f]+\})$")

output, receiver_node, composite_node = sys.argv[1:4]
lines = open(output, encoding="utf-8").read().splitlines()
events = [EVENT.match(line) for line in lines]
problems = []
if len(lines) != 4 or not all(events):
    problems.append("not four events of receivers: %r" % lines)
else:
    kinds = [e.group(1) for e in events]
    composite = [bool(e.group(4)) for e in events]
    if kinds != ["arrived", "arrived", "left", "arrived"]:
        problems.append("not arrived, arrived, left, arrived: %s" % kinds)
    if composite != [False, True, False, False]:
        problems.append("the composite device's interface is not the second event alone")
    if any(e.group(2) != e.group(5) for e in events):
        problems.append("a node that is not its path's")
    if events[0].group(3) != events[2].group(3):
        problems.append("the receiver that left is not the one that arrived first")
    if events[3].group(2) != receiver_node:
        problems.append("the receiver's arrival is not at " + receiver_node)
    if events[1].group(2) != composite_node:
        problems.append("the composite device's arrival is not at " + composite_node)
for problem in problems:
    print("FAILED %s: %s" % (output, problem))
sys.exit(1 if problems else 0)
