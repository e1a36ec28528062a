#!/usr/bin/env python3
"""`veltrix --all` against one clear: the wall time of clearing 1, 4, 8 and 16
emulated receivers of mixed products at once on the hidraw test bed (tests/hidraw/hidbed.py, as
root) beside `veltrix --device` clearing one of them, each the median of
several runs in the same bed, and their ratio. Ten clears one after the other
would cost about ten. A benchmark to read, not a test: nothing here passes or
fails.

Usage: all-receivers-bench.py VELTRIX TAVRIN_HID [RUNS]
"""
import statistics
import subprocess
import sys
import os

HERE = os.path.dirname(os.path.abspath(__file__))
BED = os.path.join(HERE, "..", "tests", "hidraw", "hidbed.py")
COUNTS = (1, 4, 8, 16)
PRODUCTS = ("2547", "254f", "2548")
# Goals: --all over one clear.
GOALS = {8: 1.3, 16: 1.6}

# Inside the bed: one clear and --all in turn, RUNS times each, in microseconds.
INSIDE = r'''
runs=$1 veltrix=$2
for i in $(seq "$runs"); do
  start=$(date +%s%N); "$veltrix" --device /dev/hidraw3 > /dev/null 2>&1; end=$(date +%s%N)
  echo "one $(( (end - start) / 1000 ))"
  start=$(date +%s%N); "$veltrix" --all > /dev/null 2>&1; status=$?; end=$(date +%s%N)
  echo "all $(( (end - start) / 1000 )) $status"
done
'''


def measure(veltrix, server, count, runs):
    command = [sys.executable, BED, "--server", server]
    for i in range(count):
        # Seven ports a bus, as a root hub might have; products mixed, as
        # --all takes every receiver of every product (hidraw3, which the
        # one clear names, a 2547).
        pid = PRODUCTS[i % len(PRODUCTS)]
        command += ["--device", "node=%d usb=%d-%d pid=%s" % (3 + i, 91 + i // 7, 1 + i % 7, pid)]
    done = subprocess.run(command + ["--", "sh", "-c", INSIDE, "inside", str(runs), veltrix],
                          capture_output=True, text=True, timeout=600)
    if done.returncode != 0:
        sys.exit("the bed with %d receivers failed:\n%s" % (count, done.stderr[-2000:]))
    times = {"one": [], "all": []}
    for line in done.stdout.splitlines():
        words = line.split()
        if words[0] == "all" and words[2] != "0":
            sys.exit("--all with %d receivers ended %s" % (count, words[2]))
        times[words[0]].append(int(words[1]) / 1000.0)
    return statistics.median(times["one"]), statistics.median(times["all"])


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    veltrix, server = os.path.abspath(argv[0]), os.path.abspath(argv[1])
    runs = int(argv[2]) if len(argv) > 2 else 7
    print("receivers  one clear (ms)  --all (ms)  --all / one clear")
    for count in COUNTS:
        one, every = measure(veltrix, server, count, runs)
        goal = " (goal at most %.1f)" % GOALS[count] if count in GOALS else ""
        print("%9d  %14.0f  %10.0f  %17.2f%s" % (count, one, every, every / one, goal))
    print("medians of %d runs each" % runs)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
