#!/usr/bin/python3
"""The Python package's monitor, printing each event as the C example
examples/watch_receivers.c does, so that one check reads both.

Usage: watch_receivers.py [--present] [SECONDS]"""
import sys

import veltrix

KINDS = {"arrived": "arrived  ", "left": "left     ", "unopenable": "no access"}

arguments = sys.argv[1:]
present = "--present" in arguments
rest = [a for a in arguments if a != "--present"]
for event in veltrix.monitor(present=present, timeout=float(rest[0]) if rest else None):
    shown = event.reason if event.kind == "unopenable" else event.path
    print(KINDS[event.kind], "%04x:%04x" % (event.vid, event.pid), event.node, shown, flush=True)
