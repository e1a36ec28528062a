#!/usr/bin/env python3
"""Runs every GoogleTest case of a native build under valgrind's memcheck, one
process per case as ctest runs them, two at a time. Leaks that are definitely
or indirectly lost count as errors, as do invalid reads and writes and uses of
uninitialised values (which the address sanitizer does not see). Scripted
end-to-end tests and the hidraw test bed are left out: they run the same
binaries, and the bed needs a namespace valgrind would not enter. So are the
NoHeap cases, which replace the allocator themselves to count its calls (memcheck
takes their malloc-backed operator new for a mismatch).

Usage: valgrind-suite.py BUILD_DIR
"""
import concurrent.futures
import json
import os
import subprocess
import sys

VALGRIND = ["valgrind", "--tool=memcheck", "--error-exitcode=99", "--leak-check=full",
            "--suppressions=" + os.path.join(os.path.dirname(os.path.abspath(__file__)), "valgrind.supp"),
            "--errors-for-leak-kinds=definite,indirect", "--show-leak-kinds=definite,indirect", "-q"]


def main(build):
    listing = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, check=True, capture_output=True, text=True)
    tests = [t for t in json.loads(listing.stdout)["tests"]
             if "command" in t and not t["command"][0].endswith(("bash", "hidbed.py", "sh"))
             and "Hidraw" not in t["name"] and not t["name"].startswith("NoHeap.")]

    def run(test):
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        cwd = props.get("WORKING_DIRECTORY", build)
        result = subprocess.run(VALGRIND + test["command"], cwd=cwd, capture_output=True, text=True)
        return test["name"], result.returncode, result.stdout + result.stderr

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for name, code, output in pool.map(run, tests):
            if code != 0:
                failed += 1
                print("FAILED under memcheck: %s (exit %d)\n%s" % (name, code, output[-4000:]))
    print("memcheck: %d tests, %d failed" % (len(tests), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
