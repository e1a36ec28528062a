#!/usr/bin/python3
"""The page's clear in Chromium beside `veltrix --device` on the same emulated
receiver of the hidraw test bed (as root; not run by the test command): from
the button to the outcome on the page (the library's clear in WebAssembly over
WebHID, timed in the page), and the command line's whole clear (process start
to exit), each the median of RUNS, and their ratio.

Usage: web-clear-timing.py SITE_DIR VELTRIX TAVRIN_HID [RUNS]
"""
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..", "tests", "web")
sys.path.insert(0, TESTS)
import browser_test  # noqa: E402  (the test's browser, server and policy)

# Resolves once the result line shows an outcome; the click starts the clear.
CLICK_TO_OUTCOME = """(async () => {
  const result = document.getElementById("result");
  const shown = new Promise((resolve) => new MutationObserver((_, observer) => {
    if (result.textContent !== "") { observer.disconnect(); resolve(); }
  }).observe(result, {childList: true, characterData: true, subtree: true}));
  const start = performance.now();
  document.getElementById("clear").click();
  await shown;
  const took = performance.now() - start;
  while (document.getElementById("clear").disabled) await new Promise((r) => setTimeout(r, 20));
  return took;
})()"""


def inside(site, veltrix, runs):
    page_ms, cli_ms = [], []

    def driver(browser, shots):
        browser_test.wait_for("the receiver's line", lambda: "Test device" in (browser_test.text_of(browser, "receiver") or ""))
        for _ in range(runs):
            page_ms.append(browser.evaluate(CLICK_TO_OUTCOME))
            done = subprocess.run(["bash", "-c", 's=$(date +%s%N); "$0" --device /dev/hidraw3 >/dev/null 2>&1; '
                                   'echo $(( ($(date +%s%N) - s) / 1000 ))', veltrix], capture_output=True, text=True)
            cli_ms.append(int(done.stdout) / 1000.0)

    browser_test.CASES["timing"] = (["node=3 usb=91-2"], "en-US", driver, None)
    browser_test.inside("timing", site, "/tmp")
    page, cli = statistics.median(page_ms), statistics.median(cli_ms)
    print("page, button to outcome: %.0f ms; veltrix --device: %.0f ms (medians of %d); page / command line: %.2f"
          % (page, cli, runs, page / cli))
    return 0


def main(argv):
    if argv and argv[0] == "--inside":
        return inside(argv[1], argv[2], int(argv[3]))
    if len(argv) < 3:
        sys.exit(__doc__)
    site, veltrix, server = (os.path.abspath(a) for a in argv[:3])
    runs = argv[3] if len(argv) > 3 else "9"
    return subprocess.run([sys.executable, browser_test.HIDBED, "--server", server, "--device", "node=3 usb=91-2", "--",
                           "/usr/bin/python3", os.path.abspath(__file__), "--inside", site, veltrix, runs]).returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
