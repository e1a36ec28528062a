#!/usr/bin/python3
"""A test's child processes, each in a process group of its own, ended group
and all however the test ends: on its way out (`finally`), on a timeout, on
SIGTERM or SIGHUP (turned into an exception, so the `finally` blocks run), and
even when the test is killed outright (SIGKILL, which nothing can catch). A
child in a session of its own is out of reach of a signal sent to the test's
group, so a guard process, started with the first child, ends the groups
still there once the test has gone.

Also an X display of a test's own: Xvfb chooses a free display itself and
says which (-displayfd), where `xvfb-run -a` guesses and races any other
server starting at the same time.

As a program: child_processes.py --xvfb 'SERVER ARGS' -- COMMAND [ARG]...
runs COMMAND with DISPLAY set to a new Xvfb's, which is given SERVER ARGS
(its screen, as xvfb-run's -s), and ends with COMMAND's status.
"""
import os
import select
import shlex
import signal
import subprocess
import sys
import tempfile
import time

# How long a group has to go after SIGTERM before it gets SIGKILL.
GRACE = 10.0


class Terminated(BaseException):
    """SIGTERM or SIGHUP, raised where the test was. Not an Exception: no
    `except Exception` on the way may take it for a failure to retry."""

    def __init__(self, signum):
        super().__init__(signal.Signals(signum).name)
        self.signum = signum


def end_on_signals():
    """SIGTERM and SIGHUP raise Terminated from now on."""
    def terminated(signum, frame):
        # Once: a second signal must not cut short the cleanup the first began.
        for ignored in (signal.SIGTERM, signal.SIGHUP):
            signal.signal(ignored, signal.SIG_IGN)
        raise Terminated(signum)
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, terminated)


_guard = None


def _the_guard():
    global _guard
    if _guard is None:
        # Its own session: a signal for the test's group (Ctrl+C) leaves it be.
        _guard = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--guard"], stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    return _guard


def _tell_guard(line):
    _the_guard().stdin.write(line.encode() + b"\n")
    _guard.stdin.flush()


def start(args, **popen):
    """subprocess.Popen, the child leading a process group (and session) of
    its own: whatever it starts can be ended with it (see stop)."""
    _the_guard()  # up before the first child it must watch
    child = subprocess.Popen(args, start_new_session=True, **popen)
    _tell_guard("+%d" % child.pid)
    return child


def stop(child, grace=GRACE):
    """Ends the group `child` leads and reaps `child`: SIGTERM, up to `grace`
    seconds for every process of the group to go, then SIGKILL."""
    _end_groups([child.pid], grace)
    child.wait(grace)
    _tell_guard("-%d" % child.pid)


def run(args, timeout, **popen):
    """subprocess.run in a group of its own, the whole group ended however
    the run ends (subprocess.run would kill its child alone)."""
    child = start(args, **popen)
    try:
        out, err = child.communicate(timeout=timeout)
    finally:
        stop(child)
    return subprocess.CompletedProcess(args, child.returncode, out, err)


def _alive(group):
    """Whether a process of `group` still runs (a zombie has ended)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read()
        except OSError:  # gone meanwhile
            continue
        # After the name in brackets (which may hold anything): state, parent, group.
        state, _, pgrp = fields[fields.rindex(")") + 2:].split()[:3]
        if int(pgrp) == group and state not in "ZX":
            return True
    return False


def _end_groups(groups, grace):
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for group in groups:
            try:
                os.killpg(group, sig)
            except ProcessLookupError:
                pass
        end = time.monotonic() + grace
        while any(_alive(group) for group in groups):
            if time.monotonic() > end:
                break
            time.sleep(0.05)
        else:
            return


def _guard_main():
    """Reads +GROUP (started) and -GROUP (ended) lines until the test has
    gone (its end of the pipe closes however it ends), then ends the groups
    it did not end itself."""
    groups = set()
    for line in sys.stdin:
        if line.startswith("+"):
            groups.add(int(line[1:]))
        elif line.startswith("-"):
            groups.discard(int(line[1:]))
    _end_groups(sorted(groups), GRACE)
    return 0


def xvfb(server_args, timeout=60.0):
    """A new Xvfb given `server_args` (one string, as xvfb-run's -s), on a
    display it chose: (the server, as start gives it, and its DISPLAY)."""
    number_r, number_w = os.pipe()
    log = tempfile.TemporaryFile()
    try:
        server = start(["Xvfb", "-displayfd", str(number_w), "-nolisten", "tcp"] + shlex.split(server_args),
                       pass_fds=(number_w,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log)
    finally:
        os.close(number_w)
    try:
        # Written once the server takes connections.
        number = b""
        end = time.monotonic() + timeout
        while not number.endswith(b"\n"):
            left = end - time.monotonic()
            if left <= 0 or not select.select([number_r], [], [], left)[0]:
                raise RuntimeError("Xvfb named no display within %.0f s" % timeout)
            chunk = os.read(number_r, 64)
            if not chunk:
                log.seek(0)
                raise RuntimeError("Xvfb ended without a display: %s" % log.read()[-1500:].decode(errors="replace"))
            number += chunk
    except BaseException:
        stop(server)
        raise
    finally:
        os.close(number_r)
        log.close()
    return server, ":" + number.decode().strip()


def main(argv):
    if argv == ["--guard"]:
        return _guard_main()
    if len(argv) < 4 or argv[0] != "--xvfb" or argv[2] != "--":
        print(__doc__, file=sys.stderr)
        return 64
    end_on_signals()
    try:
        server, display = xvfb(argv[1])
        try:
            command = start(argv[3:], env=dict(os.environ, DISPLAY=display))
            try:
                status = command.wait()
            finally:
                stop(command)
        finally:
            stop(server)
    except Terminated as signalled:
        return 128 + signalled.signum
    # A command ended by a signal, as a shell says it.
    return status if status >= 0 else 128 - status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
