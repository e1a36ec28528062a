#!/usr/bin/env python3
"""Runs every test program case of a native build under valgrind's memcheck,
one process per case as ctest runs them, one per core at a time (those ctest runs alone,
RUN_SERIAL, alone after them), each with its ctest environment and a deadline.
Leaks that are definitely or indirectly lost count as errors, as do invalid
reads and writes and uses of uninitialised values (which the address sanitizer
does not see). Only cases whose command is a program of ours (an ELF file) are
run: a case driven by a script (shell, Python) or another program would put
only that program under memcheck. The hidraw test bed's cases are left out: the bed needs a
namespace valgrind would not enter. So are the NoHeap cases, which replace the
allocator themselves to count its calls (memcheck takes their malloc-backed
operator new for a mismatch).

Usage: valgrind-suite.py BUILD_DIR
"""
import concurrent.futures
import json
import os
import signal
import subprocess
import sys
import threading

VALGRIND = ["valgrind", "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
            "--suppressions=" + os.path.join(os.path.dirname(os.path.abspath(__file__)), "valgrind.supp"),
            "--errors-for-leak-kinds=definite,indirect", "--show-leak-kinds=definite,indirect", "-q"]
# memcheck runs a program tens of times slower than it runs alone.
SLOWDOWN = 20
DEFAULT_DEADLINE = 600
# The cases under way, so an interrupted suite can end them: each leads a
# session of its own, out of reach of a signal to the suite's group.
live = set()
live_lock = threading.Lock()
stopping = threading.Event()


def is_program(path):
    try:
        with open(path, "rb") as f:
            return f.read(4) == b"\x7fELF"
    except OSError:
        return False


def cases(build):
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True, capture_output=True, text=True)
    ours = os.path.realpath(build) + os.sep
    for test in json.loads(listing.stdout)["tests"]:
        if "command" not in test:
            continue
        program = os.path.realpath(test["command"][0])
        if not program.startswith(ours) or not is_program(program):
            continue
        if "Hidraw" in test["name"] or test["name"].startswith("NoHeap."):
            continue
        test["props"] = {p["name"]: p["value"] for p in test.get("properties", [])}
        yield test


def run(test, build):
    props = test["props"]
    env = dict(os.environ)
    for assignment in props.get("ENVIRONMENT", []):
        name, _, value = assignment.partition("=")
        env[name] = value
    deadline = float(props["TIMEOUT"]) * SLOWDOWN if "TIMEOUT" in props else DEFAULT_DEADLINE
    with live_lock:
        if stopping.is_set():
            return test["name"], "not run: the suite was stopped", ""
        process = subprocess.Popen(VALGRIND + test["command"], cwd=props.get("WORKING_DIRECTORY", build), env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                   start_new_session=True)
        live.add(process)
    try:
        output, _ = process.communicate(timeout=deadline)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        output, _ = process.communicate()
        return test["name"], f"did not end within {deadline:g} s", output
    finally:
        with live_lock:
            live.discard(process)
    if process.returncode == props.get("SKIP_RETURN_CODE"):
        return test["name"], None, output
    return test["name"], None if process.returncode == 0 else f"exit {process.returncode}", output


def stop_every_case():
    with live_lock:
        stopping.set()
        for process in live:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def main(build):
    every = list(cases(build))
    together = [t for t in every if not t["props"].get("RUN_SERIAL")]
    alone = [t for t in every if t["props"].get("RUN_SERIAL")]
    results = []
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2)
    try:
        results += pool.map(lambda t: run(t, build), together)
        results += [run(t, build) for t in alone]
    except BaseException:
        # Stopped (a signal, Ctrl-C): the cases under way end with the suite.
        stop_every_case()
        pool.shutdown(cancel_futures=True)
        raise
    pool.shutdown()
    failed = [(name, why, output) for name, why, output in results if why]
    for name, why, output in failed:
        print("FAILED under memcheck: %s (%s)\n%s" % (name, why, output[-4000:]))
    print("memcheck: %d test cases, %d failed" % (len(results), len(failed)))
    return 1 if failed or not results else 0


if __name__ == "__main__":
    # Stopped or hung up: unwind, so the cases under way are ended too.
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda number, _frame: sys.exit(128 + number))
    sys.exit(main(sys.argv[1]))
