#!/usr/bin/env python3
"""Checks what watch_receivers printed while a receiver was unplugged and
plugged in again: arrived, left, arrived; each event's node is the one its
path names; the first two are the same interface, the last is at NODE, the
receiver's node once it was back. Usage: check_watch.py OUTPUT NODE"""
import re
import sys

EVENT = re.compile(r"(arrived|left) +2541:2547 /dev/(hidraw\d+) "
                   r"(\\\\\?\\hid#vid_2541&pid_2547#(hidraw\d+)&[0-9a-f]{8}&0000#\{[-0-9a-f]+\})$")

lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
events = [EVENT.match(line) for line in lines]
problems = []
if len(lines) != 3 or not all(events):
    problems.append("not three events of the receiver")
else:
    if [e.group(1) for e in events] != ["arrived", "left", "arrived"]:
        problems.append("not arrived, left, arrived")
    if any(e.group(2) != e.group(4) for e in events):
        problems.append("a node that is not its path's")
    if events[0].group(3) != events[1].group(3):
        problems.append("the left interface is not the one that arrived")
    if events[2].group(2) != sys.argv[2]:
        problems.append("the last arrival is not at " + sys.argv[2])
for problem in problems:
    print("FAILED: " + problem)
sys.exit(1 if problems else 0)
