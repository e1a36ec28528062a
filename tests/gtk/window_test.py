#!/usr/bin/python3
"""The desktop window as a user meets it: started on an X display (Xvfb) with a
session bus, on the hidraw test bed's emulated receivers, and driven from
outside the process through the accessibility tree (AT-SPI) and the keyboard
(xdotool); screenshots show the blue success mark.

Usage: window_test.py [--only CASE] VELTRIX_GTK TAVRIN_HID [SCREENSHOT_DIR]
       window_test.py --inside CASE VELTRIX_GTK SCREENSHOT_DIR

Each case runs in a bed of its own: window_test.py then runs itself inside it
(--inside CASE VELTRIX_GTK SCREENSHOT_DIR) on a display of its own, and the
bed's report says what each receiver was left with. Exit status 0 when every
case passed, 77 when the bed cannot be built here.
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
HIDBED = os.path.join(HERE, "..", "hidraw", "hidbed.py")
CHILD_PROCESSES = os.path.join(HERE, "..", "support", "child_processes.py")
sys.path.insert(0, os.path.dirname(CHILD_PROCESSES))
import child_processes  # noqa: E402
SKIP = 77
# Atspi's errors for a node whose window has dropped it: APPLICATION_GONE,
# and IPC (its object path no longer exists).
ATSPI_GONE = (0, 1)


class Gone(Exception):
    """A node dropped from the window since it was read."""


def half_built(error):
    """Whether `error` is what reading the tree while the window rebuilds it
    gives: a node not there (yet), or one read before it was dropped, whose
    calls fail (pyatspi's query* finding no interface left)."""
    if isinstance(error, (IndexError, NotImplementedError, Gone)):
        return True
    return getattr(error, "domain", None) == "atspi_error" and getattr(error, "code", None) in ATSPI_GONE


def wait_for(what, probe, timeout=20.0):
    """probe()'s first true value within timeout seconds, else an AssertionError
    naming `what`. The accessibility tree is read while the program changes
    it: a probe that meets a half-built tree (see half_built) or reads a false
    value (nothing yet, an empty list) is tried again; any other error is the
    test's."""
    end = time.monotonic() + timeout
    while True:
        problem = None
        try:
            value = probe()
            if value:
                return value
        except Exception as error:
            if not half_built(error):
                raise
            problem = error
        if time.monotonic() > end:
            raise AssertionError("waited %.0f s for %s%s" % (timeout, what, " (%r)" % problem if problem else ""))
        time.sleep(0.1)


class Window:
    """The running program as its accessibility tree shows it."""

    def __init__(self, program):
        import pyatspi  # only inside the display's session
        self.pyatspi = pyatspi
        # The accessibility bus and its registry up before the program looks
        # for them: two first users racing to start them can leave one out.
        pyatspi.Registry.getDesktop(0).childCount
        self.process = child_processes.start([program])
        try:
            # Patient: under software emulation GTK takes seconds to start.
            self.app = wait_for("the program on the accessibility bus", self._find_app, timeout=90)
            self.frame = wait_for("its window", lambda: self._children(self.app, "frame"), timeout=60)[0]
        except BaseException:
            self.close()
            raise

    def _find_app(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        return next((a for a in desktop if a is not None and a.name == "veltrix-gtk"), None)

    def _children(self, node, role):
        return [c for c in node if c is not None and c.getRoleName() == role]

    def frames(self):
        return self._children(self.app, "frame")

    def _layout(self):
        return [c for c in self._children(self.frame, "panel")[0] if c is not None]

    def _is_rows(self, node):
        return node.getRoleName() == "panel" and node.name in ("接收器", "Receivers")

    def _content(self):
        """[result line], the row of button and mark, the receiver line,
        [the setting line]: a line without text is not shown, nor are the
        rows of several receivers."""
        content = [c for c in self._layout() if not self._is_rows(c)]
        rows = [i for i, c in enumerate(content) if c.getRoleName() == "panel"]
        if not rows:
            # Caught by wait_for: the window is between two states.
            raise IndexError("no row of button and mark in the window")
        row = rows[0]
        return content[:row], content[row], content[row + 1:]

    def result(self):
        before, _, _ = self._content()
        return self._text(before[0]) if before else ""

    def _row(self):
        return self._content()[1]

    def button(self):
        return self._children(self._row(), "push button")[0]

    def mark(self):
        """The success mark's text, or None while it is hidden."""
        labels = [c for c in self._children(self._row(), "label") if self._has(c, "STATE_VISIBLE")]
        return self._text(labels[0]) if labels else None

    def receivers(self):
        return self._text(self._content()[2][0])

    def setting(self):
        """The line about a setting that could not be used, or None."""
        after = self._content()[2]
        return self._text(after[1]) if len(after) > 1 else None

    def rows(self, count=None):
        """With several receivers, a row each: (name, button, result line or
        "", mark or None). With `count`, fewer or more rows are a tree still
        being built (IndexError)."""
        box = next((c for c in self._layout() if self._is_rows(c)), None)
        rows = []
        for row in [c for c in box if c is not None] if box is not None else []:
            line = self._children(row, "panel")[0]
            labels = self._children(line, "label")
            marks = [m for m in labels[1:] if self._has(m, "STATE_VISIBLE")]
            results = [r for r in self._children(row, "label") if self._has(r, "STATE_VISIBLE")]
            rows.append((self._text(labels[0]), self._children(line, "push button")[0],
                         self._text(results[0]) if results else "", self._text(marks[0]) if marks else None))
        if count is not None and len(rows) != count:
            raise IndexError("%d rows of %d" % (len(rows), count))
        return rows

    def sensitive(self, node):
        return self._has(node, "STATE_SENSITIVE")

    def _has(self, node, state):
        # A dropped node answers with no state but this one, rather than an error.
        states = node.getState()
        if states.contains(self.pyatspi.STATE_DEFUNCT):
            raise Gone(node)
        return states.contains(getattr(self.pyatspi, state))

    def _text(self, label):
        text = label.queryText()
        return text.getText(0, text.characterCount)

    def press(self, node):
        """Presses a button that must be on and take the press. A node dropped
        from the window raises Gone (a wait reads the rows again); a button
        that is there but off, or refuses the press, fails the test."""
        if not self.sensitive(node):
            raise AssertionError("a press on a button that is off")
        if node.queryAction().doAction(0):
            return True
        self.sensitive(node)  # dropped between the look and the press: Gone
        raise AssertionError("the button took no press")

    def close(self):
        child_processes.stop(self.process)


def key(name):
    subprocess.run(["xdotool", "key", name], check=True)


def blue_pixels(path):
    """How many pure blue pixels (the mark's colour) a screenshot holds."""
    out = subprocess.run(["convert", path, "-fill", "black", "+opaque", "rgb(0,0,255)", "-fill", "white", "-opaque",
                          "rgb(0,0,255)", "-format", "%[fx:int(mean*w*h+0.5)]", "info:"],
                         check=True, capture_output=True, text=True).stdout
    return int(out)


def screenshot(path):
    subprocess.run(["import", "-window", "root", path], check=True)


CLEARED = {"zh": ("清除接收器配对成功", "成功"), "en": ("pairing data cleared", "success")}


def cleared_case(window, shots, language):
    """A paired receiver whose mouse is off: the live line names it, Enter (or a
    click) clears it, the result line and the blue mark say so."""
    assert re.fullmatch(r"(接收器|Receiver): Test device \(/dev/hidraw4\)", window.receivers()), window.receivers()
    # Every node a screen reader reaches has a name of its own, never its
    # type's (an empty line would be read out as "gtkmm__GtkLabel").
    named = [name for name in texts_under(window.frame) if "gtkmm__" in name or name.startswith("Gtk")]
    assert not named, "nodes named by their type: %r" % named
    button = window.button()
    assert button.name == ("清除接收器配对" if language == "zh" else "Clear receiver pairing"), button.name
    assert window.sensitive(button)
    before = os.path.join(shots, "before-%s.png" % language)
    screenshot(before)
    if language == "zh":
        key("Return")  # Enter presses the button
    else:
        window.press(button)
    result, mark = CLEARED[language]
    wait_for("the outcome", lambda: window.result() == result and window.mark() == mark)
    wait_for("the button back", lambda: window.sensitive(window.button()))
    after = os.path.join(shots, "cleared-%s.png" % language)
    screenshot(after)
    assert blue_pixels(before) == 0, "blue before the clear"
    assert blue_pixels(after) > 20, "no blue mark after the clear"


def refused_case(result):
    def case(window, shots):
        window.press(window.button())
        wait_for("the outcome %s" % result, lambda: window.result() == result)
        assert window.mark() is None, "a success mark after a failure"
    return case


def no_receiver_case(window, shots):
    wait_for("the plug-in line", lambda: window.receivers() == "请插入接收器")
    assert not window.sensitive(window.button()), "the button is sensitive with no receiver"


def unopenable_case(window, shots):
    # The command line's hint, in the window's language; the button stays off.
    line = wait_for("the hint", lambda: window.receivers().startswith("无权打开 /dev/hidraw3: ") and window.receivers())
    assert "udev" in line, line
    assert not window.sensitive(window.button()), "the button is sensitive though the receiver may not be opened"


def silent_case(window, shots):
    """A receiver that never answers: while the clear waits for it, the
    window still answers (F1 opens the About dialog), and the button stays
    off until the outcome is there."""
    window.press(window.button())
    wait_for("the button off", lambda: not window.sensitive(window.button()))
    key("F1")
    about = wait_for("the About dialog", lambda: [f for f in window.frames() if f.name == "关于 Veltrix"])
    assert window.result() == "", "an outcome before the receiver's wait ran out: " + window.result()
    assert not window.sensitive(window.button()), "the button came back during the wait"
    assert any("1.0.0.3" in text for text in texts_under(about[0])), "no version in the About dialog"
    wait_for("the outcome", lambda: window.result() == "获取设备信息失败", timeout=30)
    wait_for("the button back", lambda: window.sensitive(window.button()))


def closed_during_a_clear_case(window, shots):
    """Closed (Ctrl+W) while the clear waits for a silent receiver: the
    window lets the clear end, then goes, and the program ends cleanly
    (under AddressSanitizer too)."""
    window.press(window.button())
    wait_for("the button off", lambda: not window.sensitive(window.button()))
    key("ctrl+w")
    # Well inside the receiver's 4-second wait: still there.
    time.sleep(0.5)
    assert window.process.poll() is None, "the window went before the clear had ended"
    assert window.process.wait(60) == 0, "the program ended %d" % window.process.returncode


def several_receivers_case(window, shots):
    """Three receivers: a row each in the listing's order, with its own button
    and outcome line in place of the one button; two clears at once end each
    in its own receiver's outcome, and the third row clears its receiver."""
    # Each look reads all three rows afresh: the nodes of a row the window
    # moves are dropped, and a look at them before is of no use after.
    def rows_once(done):
        def probe():
            rows = window.rows(3)
            return rows if done(rows) else None
        return probe

    def press(row):
        wait_for("row %d pressed" % (row + 1), lambda: window.press(window.rows(3)[row][1]))

    rows = wait_for("three rows", lambda: window.rows(3))
    names = [row[0] for row in rows]
    assert names == ["接收器: Test device (/dev/hidraw%d)" % n for n in (4, 7, 8)], names
    press(0)
    press(1)
    two = [("清除接收器配对成功", "成功"), ("请关闭配对鼠标,否则配对清除不掉", None)]
    rows = wait_for("two outcomes", rows_once(lambda rows: [row[2:] for row in rows[:2]] == two), timeout=30)
    assert rows[2][2:] == ("", None), "the third row has an outcome it was not asked for: %r" % (rows[2][2:],)
    press(2)
    wait_for("the third outcome", rows_once(lambda rows: rows[2][2:] == ("清除接收器配对成功", "成功")), timeout=30)
    wait_for("the buttons back", rows_once(lambda rows: all(window.sensitive(row[1]) for row in rows)))
    shot = os.path.join(shots, "several.png")
    screenshot(shot)
    assert blue_pixels(shot) > 40, "no blue marks in the rows"


def setting_case(window, shots):
    """A key that cannot be used is said, as the command line says it."""
    assert window.setting() == "VELTRIX_SM4_KEY 不是 32 个十六进制数字, 使用默认值", window.setting()
    assert window.sensitive(window.button())


def texts_under(node):
    out = [node.name]
    for child in node:
        if child is not None:
            out += texts_under(child)
    return out


def second_start_case(window, shots):
    again = child_processes.run([window.process.args[0]], timeout=20)
    assert again.returncode == 0, "the second start ended %d" % again.returncode
    time.sleep(1)
    assert len(window.frames()) == 1, "%d windows after a second start" % len(window.frames())
    assert window.process.poll() is None, "the first instance ended"


# name: (devices, locale, user, driver)
CASES = {
    "cleared, Chinese, Enter": (["node=4 usb=91-3"], "zh_CN.UTF-8", None, lambda w, s: cleared_case(w, s, "zh")),
    "cleared, English, click": (["node=4 usb=91-3"], "C.UTF-8", None, lambda w, s: cleared_case(w, s, "en")),
    "mouse on": (["node=4 usb=91-3 args='--mouse-on'"], "zh_CN.UTF-8", None,
                 refused_case("请关闭配对鼠标,否则配对清除不掉")),
    "not a receiver": (["node=4 usb=91-3 args='--kind 1'"], "zh_CN.UTF-8", None, refused_case("不是接收器")),
    "no receiver": ([], "zh_CN.UTF-8", None, no_receiver_case),
    "may not be opened": (["node=3 usb=91-2 args='--mode 600'"], "zh_CN.UTF-8", "nobody", unopenable_case),
    "silent receiver": (["node=4 usb=91-3 args='--fault silence'"], "zh_CN.UTF-8", None, silent_case),
    "second start": (["node=4 usb=91-3"], "zh_CN.UTF-8", None, second_start_case),
    "closed during a clear": (["node=4 usb=91-3 args='--fault silence'"], "zh_CN.UTF-8", None,
                              closed_during_a_clear_case),
    "several receivers": (["node=4 usb=91-3", "node=7 usb=92-1.2 args='--mouse-on'", "node=8 usb=92-1.3"], "zh_CN.UTF-8",
                          None, several_receivers_case),
    "a key that cannot be used": (["node=4 usb=91-3"], "zh_CN.UTF-8 VELTRIX_SM4_KEY=nothex", None, setting_case),
}


def plugged_in_case(window, shots):
    """On a real kernel (the virtual machine's guest): the receiver plugged in
    while the window is open enables the button, which then clears it."""
    wait_for("the plug-in line", lambda: window.receivers() == "请插入接收器", timeout=60)
    assert not window.sensitive(window.button()), "the button is sensitive with no receiver"
    os.kill(int(os.environ["USBBED_SERVER_3"]), signal.SIGUSR2)
    wait_for("the receiver's line", lambda: window.receivers().startswith("接收器: "), timeout=120)
    wait_for("the button on", lambda: window.sensitive(window.button()))
    window.press(window.button())
    wait_for("the outcome", lambda: window.result() == "清除接收器配对成功", timeout=60)


# Cases the guest suite runs, where uevents exist (tests/vm/guest-suite.sh).
GUEST_CASES = {"plugged in": ([], "zh_CN.UTF-8", None, plugged_in_case)}
# What each case leaves the receiver with.
PAIRING = {"cleared, Chinese, Enter": "cleared", "cleared, English, click": "cleared",
           "several receivers": {"4": "cleared", "7": "present", "8": "cleared"}}


def inside(case, program, shots):
    devices, environment, user, driver = {**CASES, **GUEST_CASES}[case]
    # The locale, then any further variables the case sets.
    locale, *settings = environment.split()
    os.environ["LC_ALL"] = locale
    for setting in settings:
        name, value = setting.split("=", 1)
        os.environ[name] = value
    window = Window(program)
    try:
        driver(window, shots)
    finally:
        window.close()
    return 0


def run_case(case, program, server, shots):
    devices = CASES[case][0]
    command = [sys.executable, HIDBED, "--server", server]
    for device in devices:
        command += ["--device", device]
    user = CASES[case][2]
    # xvfb-run, not the -displayfd helper: with the helper one case of a run
    # here found its display gone ("cannot open display :0") and it is not
    # understood yet. No other X server starts beside this test's.
    session = ["xvfb-run", "-a", "-s", "-screen 0 640x480x24 -ac", "dbus-run-session", "--",
               sys.executable, os.path.abspath(__file__), "--inside", case, program, shots]
    if user:  # the whole session is the user's, as a desktop's would be
        session = ["setpriv", "--reuid=%s" % user, "--regid=nogroup", "--clear-groups",
                   "env", "HOME=%s" % shots] + session
    done = child_processes.run(command + ["--"] + session, timeout=180, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True)
    if done.returncode == SKIP:
        return SKIP
    report = done.stderr
    problems = []
    if done.returncode != 0:
        problems.append("ended %d: %s" % (done.returncode, report[-1500:]))
    for device in devices:
        node = re.search(r"node=(\d+)", device).group(1)
        left = re.search(r"fuse%s/hidraw: .*pairing data ([a-z]+);" % node, report)
        want = PAIRING.get(case, "present")
        if isinstance(want, dict):
            want = want[node]
        if not left or left.group(1) != want:
            problems.append("hidraw%s left %s (want %s)" % (node, left.group(1) if left else "?", want))
    print("%s %s%s" % ("passed" if not problems else "FAILED", case, "".join("\n  " + p for p in problems)))
    return 0 if not problems else 1


def main(argv):
    child_processes.end_on_signals()
    if argv[0] == "--inside":
        return inside(argv[1], argv[2], argv[3])
    only = None
    if argv[0] == "--only":  # one case alone (the sanitizer build runs one)
        only, argv = argv[1], argv[2:]
    program, server = os.path.abspath(argv[0]), os.path.abspath(argv[1])
    shots = os.path.abspath(argv[2]) if len(argv) > 2 else tempfile.mkdtemp(prefix="veltrix-gtk-")
    os.makedirs(shots, exist_ok=True)
    os.chmod(shots, 0o777)
    failed = 0
    cases = [c for c in CASES if only is None or c == only]
    for case in cases:
        status = run_case(case, program, server, shots)
        if status == SKIP:
            print("hidraw test bed not available here; skipped")
            return SKIP
        failed += status
    print("%d passed, %d failed" % (len(cases) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
