#!/usr/bin/python3
"""The page in a real browser: Debian's Chromium, headless, driven over its
DevTools protocol (on a pipe, no library needed), on the hidraw test bed's
emulated receivers. An enterprise policy (WebHidAllowDevicesForUrls) grants
the receivers to the test's localhost origin, so no chooser is needed; it is
written inside the bed's private mount namespace, over a folder of its own.

Usage: browser_test.py SITE_DIR TAVRIN_HID [SCREENSHOT_DIR]
       browser_test.py --only CASE SITE_DIR TAVRIN_HID
"""
import fcntl
import http.server
import json
import os
import re
import shutil
import socketserver
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
HIDBED = os.path.join(HERE, "..", "hidraw", "hidbed.py")
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import child_processes  # noqa: E402
SKIP = 77
CHROMIUM = "/usr/bin/chromium"
RECEIVER_PIDS = (0x254F, 0x2547, 0x2548, 0x2549, 0x254A, 0x2550, 0x2551)


class Browser:
    """Chromium with its DevTools protocol on file descriptors 3 and 4."""

    def __init__(self, language, profile, flags=()):
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        # The child's ends above 4, so placing them at 3 and 4 overwrites nothing of theirs.
        to_browser_r, from_browser_w = (self._above_four(to_browser_r), self._above_four(from_browser_w))
        # The browser reads commands on its descriptor 3 and writes on its 4.
        self.process = child_processes.start(
            ["bash", "-c", 'exec "$0" "$@" 3<&%d 4>&%d %d<&- %d>&-' % (to_browser_r, from_browser_w, to_browser_r,
                                                                     from_browser_w),
             CHROMIUM, "--headless=new", "--no-sandbox", "--remote-debugging-pipe", "--user-data-dir=" + profile,
             "--lang=" + language, "--accept-lang=" + language, "--window-size=640,480", "--no-first-run",
             "--disable-gpu", *flags, "about:blank"],
            pass_fds=(to_browser_r, from_browser_w), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=dict(os.environ, LANGUAGE=language.replace("-", "_")))
        os.close(to_browser_r)
        os.close(from_browser_w)
        self._next = 0
        self._buffer = b""
        self.events = []
        try:
            target = self.command("Target.createTarget", url="about:blank")["targetId"]
            self.session = self.command("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
            self.page("Page.enable")
            self.page("Runtime.enable")
            self.page("Log.enable")
        except BaseException:
            self.close()
            raise

    @staticmethod
    def _above_four(fd):
        moved = fcntl.fcntl(fd, fcntl.F_DUPFD, 10)
        os.close(fd)
        return moved

    def _send(self, message):
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")

    def _receive(self):
        while b"\0" not in self._buffer:
            chunk = os.read(self._from_browser, 65536)
            if not chunk:
                raise RuntimeError("the browser closed its end")
            self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def command(self, method, session=None, **params):
        self._next += 1
        message = {"id": self._next, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        self._send(message)
        while True:
            reply = self._receive()
            if reply.get("id") == self._next:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply["result"]
            self.events.append(reply)

    def page(self, method, **params):
        return self.command(method, session=self.session, **params)

    def evaluate(self, expression):
        result = self.page("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def key(self, name, code):
        for kind in ("keyDown", "keyUp"):
            self.page("Input.dispatchKeyEvent", type=kind, key=name, code=name, windowsVirtualKeyCode=code,
                      text="\r" if kind == "keyDown" and name == "Enter" else "")

    def click(self, selector):
        box = self.evaluate("(() => { const r = document.querySelector(%r).getBoundingClientRect();"
                            " return [r.x + r.width / 2, r.y + r.height / 2]; })()" % selector)
        for kind in ("mousePressed", "mouseReleased"):
            self.page("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1], button="left", clickCount=1)

    def screenshot(self, path):
        import base64
        with open(path, "wb") as out:
            out.write(base64.b64decode(self.page("Page.captureScreenshot", format="png")["data"]))

    def close(self):
        # SIGTERM is a clean end to Chromium too, and unlike a DevTools
        # command, one that cannot hang on a browser that no longer answers.
        child_processes.stop(self.process)
        os.close(self._to_browser)
        os.close(self._from_browser)


def wait_for(what, probe, timeout=20.0):
    """probe()'s first true value within timeout seconds. A page still
    loading (an element not there yet) is looked at again."""
    end = time.monotonic() + timeout
    while True:
        try:
            value = probe()
        except RuntimeError as error:
            value = error
        if value and not isinstance(value, RuntimeError):
            return value
        if time.monotonic() > end:
            raise AssertionError("waited %.0f s for %s (last: %r)" % (timeout, what, value))
        time.sleep(0.1)


def blue_pixels(path):
    out = subprocess.run(["convert", path, "-fill", "black", "+opaque", "rgb(0,0,255)", "-fill", "white", "-opaque",
                          "rgb(0,0,255)", "-format", "%[fx:int(mean*w*h+0.5)]", "info:"],
                         check=True, capture_output=True, text=True).stdout
    return int(out)


def text_of(browser, element):
    return browser.evaluate("(() => { const e = document.getElementById(%r); return e.hidden ? null : e.textContent; })()"
                            % element)


CLEARED = {"zh-CN": ("清除接收器配对成功", "成功"), "en-US": ("Pairing data cleared", "Success")}


def cleared_case(language):
    def case(browser, shots):
        wait_for("the receiver's line", lambda: re.search("Test device", text_of(browser, "receiver") or ""))
        assert browser.evaluate("document.getElementById('clear').textContent") == \
            ("清除接收器配对" if language == "zh-CN" else "Clear receiver pairing")
        before = os.path.join(shots, "before-%s.png" % language)
        browser.screenshot(before)
        if language == "zh-CN":
            browser.key("Enter", 13)  # Enter presses the button
        else:
            browser.click("#clear")
        result, mark = CLEARED[language]
        wait_for("the outcome", lambda: (text_of(browser, "result"), text_of(browser, "mark")) == (result, mark))
        after = os.path.join(shots, "cleared-%s.png" % language)
        browser.screenshot(after)
        assert blue_pixels(before) == 0, "blue before the clear"
        assert blue_pixels(after) > 20, "no blue mark after the clear"
    return case


def refused_case(result):
    def case(browser, shots):
        wait_for("the receiver's line", lambda: "Test device" in (text_of(browser, "receiver") or ""))
        browser.click("#clear")
        wait_for("the outcome %s" % result, lambda: text_of(browser, "result") == result, timeout=30)
        assert text_of(browser, "mark") is None, "a success mark after a failure"
    return case


def silent_case(browser, shots):
    """A receiver that never answers: during its wait the page still answers
    (F1 opens the About box), then the device-information failure."""
    wait_for("the receiver's line", lambda: "Test device" in (text_of(browser, "receiver") or ""))
    browser.click("#clear")
    wait_for("the button off", lambda: browser.evaluate("document.getElementById('clear').disabled"))
    browser.key("F1", 112)
    wait_for("the About box", lambda: browser.evaluate("document.getElementById('about-box').open"))
    assert "1.0.0.3" in browser.evaluate("document.getElementById('about-box').textContent")
    assert text_of(browser, "result") is None, "an outcome before the receiver's wait ran out"
    wait_for("the outcome", lambda: text_of(browser, "result") == "获取设备信息失败", timeout=30)


def unplugged_case(browser, shots):
    """Unplugged between two commands: the outcome of the command that
    could not be sent."""
    wait_for("the receiver's line", lambda: "Test device" in (text_of(browser, "receiver") or ""))
    browser.click("#clear")
    wait_for("the outcome", lambda: text_of(browser, "result") == "清除失败", timeout=30)


def no_device_case(browser, shots):
    """Nothing granted and nothing attached: the page asks for a receiver."""
    wait_for("the plug-in line", lambda: "插入接收器" in (text_of(browser, "receiver") or ""))
    assert not browser.evaluate("document.getElementById('clear').disabled")


def status_case(browser, shots):
    """The look without clearing: the verdict, the pairing kept."""
    wait_for("the receiver's line", lambda: "Test device" in (text_of(browser, "receiver") or ""))
    browser.click("#status")
    details = wait_for("the details", lambda: text_of(browser, "details"), timeout=30)
    assert "请关闭配对鼠标" in details and "已应答" in details, details


def two_receivers_case(browser, shots):
    """Two granted: the page says which one the button clears (the second
    listed, as the command line's rule; the browser's order of its devices,
    which need not be the nodes'), and clears that one (run_case checks)."""
    line = wait_for("two receivers", lambda: "2 个接收器已授权" in (text_of(browser, "receiver") or "")
                    and text_of(browser, "receiver"))
    assert "按钮清除第 2 个" in line, line
    announced = re.search(r"\(Receiver(\d+)\)", line)
    assert announced, line
    print("announced node %s" % announced.group(1))
    browser.key("Enter", 13)
    wait_for("the outcome", lambda: text_of(browser, "result") == "清除接收器配对成功")


def offline_case(browser, shots):
    """Once loaded, the page opens with its server gone (the service worker's
    copies) and still clears."""
    wait_for("the service worker in control", lambda: browser.evaluate("!!navigator.serviceWorker.controller"),
             timeout=30)
    browser.server.shutdown()
    browser.server.server_close()
    browser.page("Page.reload")
    wait_for("the page ready again", lambda: browser.evaluate("document.body.dataset.ready === '1'"), timeout=60)
    browser.key("Enter", 13)
    wait_for("the outcome", lambda: text_of(browser, "result") == "清除接收器配对成功", timeout=30)


def notice_case(words):
    def case(browser, shots):
        notice = wait_for("the notice", lambda: text_of(browser, "notice"))
        assert words in notice, notice
        assert browser.evaluate("document.getElementById('clear').disabled"), "the button is on"
    return case


CASES = {
    # name: (devices, language, driver, pairing left (by node where several), browser options)
    "cleared, Chinese, Enter": (["node=3 usb=91-2"], "zh-CN", cleared_case("zh-CN"), "cleared"),
    "cleared, English, click": (["node=3 usb=91-2"], "en-US", cleared_case("en-US"), "cleared"),
    "mouse on": (["node=3 usb=91-2 args='--mouse-on'"], "zh-CN", refused_case("请关闭配对鼠标,否则配对清除不掉"), "present"),
    "not a receiver": (["node=3 usb=91-2 args='--kind 1'"], "zh-CN", refused_case("不是接收器"), "present"),
    "silent receiver": (["node=3 usb=91-2 args='--fault silence'"], "zh-CN", silent_case, "present"),
    "unplugged between commands": (["node=3 usb=91-2 args='--unplug-after 1'"], "zh-CN", unplugged_case, "present"),
    "no device": ([], "zh-CN", no_device_case, None),
    "status, mouse on": (["node=3 usb=91-2 args='--mouse-on'"], "zh-CN", status_case, "present"),
    "two receivers": (["node=4 usb=91-3 product=Receiver4", "node=7 usb=92-1.2 product=Receiver7"], "zh-CN",
                      two_receivers_case, "the one announced"),
    "offline once loaded": (["node=3 usb=91-2"], "zh-CN", offline_case, "cleared"),
    # Not localhost, not HTTPS: a name the browser maps to this machine.
    "insecure origin": (["node=3 usb=91-2"], "en-US", notice_case("WebHID needs a secure origin"), "present",
                        {"host": "veltrix.test", "flags": ["--host-resolver-rules=MAP veltrix.test 127.0.0.1"]}),
    "a browser without WebHID": (["node=3 usb=91-2"], "en-US", notice_case("Use Chrome, Edge or Opera"), "present",
                                 {"flags": ["--disable-blink-features=WebHID"]}),
}


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm",
                      ".webmanifest": "application/manifest+json"}

    def log_message(self, *args):
        pass


def inside(case, site, shots):
    devices, language, driver, _, *more = CASES[case]
    options = more[0] if more else {}
    # The policy in this namespace alone.
    policies = tempfile.mkdtemp()
    os.makedirs("/etc/chromium/policies", exist_ok=True)
    subprocess.run(["mount", "--bind", policies, "/etc/chromium/policies"], check=True)
    os.makedirs("/etc/chromium/policies/managed")
    server = socketserver.TCPServer(("127.0.0.1", 0), lambda *a: QuietHandler(*a, directory=site))
    port = server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()
    origin = "http://%s:%d" % (options.get("host", "localhost"), port)
    with open("/etc/chromium/policies/managed/veltrix-test.json", "w") as policy:
        json.dump({"WebHidAllowDevicesForUrls": [{"devices": [{"vendor_id": 0x2541, "product_id": pid}
                                                               for pid in RECEIVER_PIDS], "urls": [origin]}]}, policy)
    profile = tempfile.mkdtemp()
    browser = Browser(language, profile, options.get("flags", ()))
    browser.server = server
    try:
        browser.page("Page.navigate", url=origin + "/")
        wait_for("the page ready", lambda: browser.evaluate("document.body.dataset.ready === '1' || "
                                                            "!document.getElementById('notice').hidden"), timeout=60)
        driver(browser, shots)
    except Exception:
        # What the page said before it failed: its console and its errors.
        for event in browser.events:
            if event.get("method") in ("Runtime.exceptionThrown", "Runtime.consoleAPICalled", "Log.entryAdded"):
                print(json.dumps(event.get("params"))[:600], file=sys.stderr)
        raise
    finally:
        browser.close()
        server.shutdown()  # (again, after the offline case: harmless)
        shutil.rmtree(profile, ignore_errors=True)
    return 0


def run_case(case, site, server, shots):
    devices, _, _, want, *_ = CASES[case]
    command = [sys.executable, HIDBED, "--server", server]
    for device in devices:
        command += ["--device", device]
    if not devices:  # a foreign mouse alone: the bed needs a device
        command += ["--device", "node=0 usb=91-1 vid=046d pid=c077 args='--device mouse'"]
    done = child_processes.run(command + ["--", "/usr/bin/python3", os.path.abspath(__file__), "--inside", case, site,
                                          shots], timeout=240, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode == SKIP:
        return SKIP
    problems = []
    if done.returncode != 0:
        problems.append("ended %d: %s" % (done.returncode, (done.stdout + done.stderr)[-1500:]))
    if want == "the one announced":
        announced = re.search(r"announced node (\d+)", done.stdout)
        nodes = [re.search(r"node=(\d+)", device).group(1) for device in devices]
        want = {node: "cleared" if announced and node == announced.group(1) else "present" for node in nodes}
        if not announced:
            problems.append("no receiver announced")
    for node, wanted in (want.items() if isinstance(want, dict) else [("3", want)] if want else []):
        left = re.search(r"fuse%s/hidraw: .*pairing data ([a-z]+);" % node, done.stderr)
        if not left or left.group(1) != wanted:
            problems.append("hidraw%s left %s (want %s)" % (node, left.group(1) if left else "?", wanted))
    print("%s %s%s" % ("passed" if not problems else "FAILED", case, "".join("\n  " + p for p in problems)))
    return 0 if not problems else 1


def main(argv):
    child_processes.end_on_signals()
    if argv[0] == "--inside":
        return inside(argv[1], argv[2], argv[3])
    only = None
    if argv[0] == "--only":
        only, argv = argv[1], argv[2:]
    site, server = os.path.abspath(argv[0]), os.path.abspath(argv[1])
    shots = os.path.abspath(argv[2]) if len(argv) > 2 else tempfile.mkdtemp(prefix="veltrix-web-")
    os.makedirs(shots, exist_ok=True)
    if not os.path.exists(CHROMIUM):
        print("no %s here; skipped" % CHROMIUM)
        return SKIP
    failed = 0
    cases = [c for c in CASES if only is None or c == only]
    for case in cases:
        status = run_case(case, site, server, shots)
        if status == SKIP:
            print("hidraw test bed not available here; skipped")
            return SKIP
        failed += status
    print("%d passed, %d failed" % (len(cases) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
