#!/usr/bin/env python3
"""The cost of a whole clear and of `veltrix devices` as HID devices are added:
one emulated receiver beside 0, 8 and 32 foreign mice on the hidraw test bed
(tests/hidraw/hidbed.py, as root). For each, the median wall time of the
process over several runs and the system calls one run makes (strace -f -c),
then how each grows per foreign interface, and the clear's calls over
devices'. A benchmark to read, not a test: nothing here passes or fails.

Usage: hidraw-bench.py VELTRIX TAVRIN_HID [RUNS]
"""
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
BED = os.path.join(HERE, "..", "tests", "hidraw", "hidbed.py")

# Runs inside the bed: times each command RUNS times, then counts its calls once.
INSIDE = r'''
runs=$1 veltrix=$2
for what in devices clear; do
  arg=$what; [ $what = clear ] && arg=
  for i in $(seq "$runs"); do
    start=$(date +%s%N); "$veltrix" $arg > /dev/null 2>&1; end=$(date +%s%N)
    echo "$what time $(( (end - start) / 1000 ))"
  done
  strace -f -c -o calls.txt "$veltrix" $arg > /dev/null 2>&1
  echo "$what calls $(awk '$NF == "total" {print $(NF-2)}' calls.txt)"
done
'''


def measure(veltrix, server, foreign, runs):
    devices = ["node=0 usb=91-1"]
    devices += ["node=%d usb=%d-%d vid=046d pid=c077 args='--device mouse'" % (n + 1, 92 + n // 8, n % 8 + 1)
                for n in range(foreign)]
    args = [sys.executable, BED, "--server", server]
    for d in devices:
        args += ["--device", d]
    work = subprocess.run(["mktemp", "-d"], capture_output=True, text=True, check=True).stdout.strip()
    out = subprocess.run(args + ["--", "sh", "-c", "cd %s && exec sh -c \"$0\" inside \"$@\"" % work,
                                 INSIDE, str(runs), veltrix], capture_output=True, text=True).stdout
    subprocess.run(["rm", "-rf", work])
    times, calls = {}, {}
    for line in out.splitlines():
        what, kind, value = line.split()
        if kind == "time":
            times.setdefault(what, []).append(int(value) / 1000.0)
        else:
            calls[what] = int(value)
    return {w: (statistics.median(times[w]), calls.get(w, 0)) for w in times}


def main(veltrix, server, runs=7):
    veltrix, server = os.path.abspath(veltrix), os.path.abspath(server)
    rows = {n: measure(veltrix, server, n, int(runs)) for n in (0, 8, 32)}
    print("%-8s %14s %10s %14s %10s" % ("foreign", "devices ms", "calls", "clear ms", "calls"))
    for n, r in rows.items():
        print("%-8d %14.1f %10d %14.1f %10d" % (n, r["devices"][0], r["devices"][1], r["clear"][0], r["clear"][1]))
    for what in ("devices", "clear"):
        per = (rows[32][what][0] - rows[0][what][0]) / 32
        print("%s: %.2f ms and %.0f calls more per foreign interface" %
              (what, per, (rows[32][what][1] - rows[0][what][1]) / 32))
    for n, r in rows.items():
        print("clear / devices calls with %d foreign: %.2f" % (n, r["clear"][1] / max(r["devices"][1], 1)))


if __name__ == "__main__":
    main(*sys.argv[1:])
