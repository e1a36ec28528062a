"""The Python package, as installed (from pip or from the Debian package), on
the hidraw test bed: five receivers 2541:2547 at nodes 3 to 7, in listing
order: one that clears, one whose paired mouse is on, one that says it is no
receiver, one that refuses to clear, one whose numbered reports take no
request."""
import os
import re
import selectors
import signal
import subprocess
import sys
import time

import pytest

import veltrix

NODES = ["/dev/hidraw%d" % n for n in range(3, 8)]
PATH = re.compile(r"^\\\\\?\\hid#vid_2541&pid_2547#hidraw(\d+)&[0-9a-f]{8}&0000#\{[-0-9a-f]+\}$")


def by_node():
    return {r.node: r for r in veltrix.receivers()}


def test_runs_the_package_as_installed():
    assert os.environ["VELTRIX_PACKAGE_DIR"] in veltrix.__file__
    assert "bindings" not in veltrix.__file__
    assert veltrix.version() == os.environ["VELTRIX_VERSION"]


def test_receivers_are_listed_in_node_order():
    listed = veltrix.receivers()
    assert [r.node for r in listed] == NODES
    assert [r.nickname for r in listed] == ["Nick_%02d" % i for i in range(5)]
    for r in listed:
        assert (r.vid, r.pid) == (0x2541, 0x2547)
        match = PATH.match(r.path)
        assert match and "/dev/hidraw" + match.group(1) == r.node


def test_a_session_by_path():
    receivers = by_node()
    with veltrix.open(receivers["/dev/hidraw3"].path) as rx:
        assert rx.path == receivers["/dev/hidraw3"].path
        info = rx.device_info()
        assert len(info) == 9 and info[0] == 0
        assert rx.mouse_on() is False
    with pytest.raises(ValueError):
        rx.device_info()  # closed
    with veltrix.open(receivers["/dev/hidraw4"].path) as rx:
        assert rx.mouse_on() is True


@pytest.mark.parametrize("node, outcome", [
    ("/dev/hidraw4", veltrix.MOUSE_ON),
    ("/dev/hidraw5", veltrix.NOT_RECEIVER),
    ("/dev/hidraw6", veltrix.CLEAR_REFUSED),
    ("/dev/hidraw7", veltrix.INFO_FAILED),
    ("/dev/hidraw3", veltrix.CLEARED),
])
def test_the_outcomes_of_a_clear(node, outcome):
    got = veltrix.clear(by_node()[node].path)
    assert got == outcome
    assert (got.key, got.exit_status) == {
        "cleared": ("cleared", 0), "no_receiver": ("no_receiver", 1), "info_failed": ("info_failed", 2),
        "not_receiver": ("not_receiver", 3), "mouse_on": ("mouse_on", 4), "clear_refused": ("clear_refused", 5),
    }[outcome.key]


def test_the_outcome_texts_are_the_programs():
    assert veltrix.CLEARED.text == "清除接收器配对成功"
    assert veltrix.NO_RECEIVER.text == "没有找到Tavrin的设备"
    assert veltrix.MOUSE_ON.text == "请关闭配对鼠标,否则配对清除不掉"


def test_without_a_path_the_programs_choice():
    # The second listed, as the program takes it: the mouse is on there.
    assert veltrix.clear() == veltrix.MOUSE_ON
    with veltrix.open() as rx:
        assert rx.path == by_node()["/dev/hidraw4"].path


@pytest.mark.parametrize("path, detail", [
    ("garbage", "not a HID device path"),
    ("\\\\?\\hid#vid_2541&pid_2547#hidraw99&00000000&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}",
     "no such HID interface now (hidraw99 is gone)"),
    ("\\\\?\\hid#vid_046d&pid_c077#hidraw3&00000000&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}",
     "not a receiver's interface"),
])
def test_a_path_that_names_no_receiver(path, detail):
    with pytest.raises(veltrix.VeltrixError) as failure:
        veltrix.open(path)
    assert failure.value.name == "RET_SDK_BAD_HANDLE"
    assert failure.value.code == 0x60002
    assert detail in failure.value.detail
    assert veltrix.clear(path) == veltrix.NO_RECEIVER


def test_the_monitor_lists_the_receivers_attached():
    events = list(veltrix.monitor(present=True, timeout=0))
    assert [(e.kind, e.node) for e in events] == [("arrived", n) for n in NODES]
    assert [e.path for e in events] == [r.path for r in veltrix.receivers()]


def test_a_failure_carries_only_its_own_reason():
    with pytest.raises(veltrix.VeltrixError):
        veltrix.open("garbage")  # leaves a reason of its own behind
    with veltrix.open(by_node()["/dev/hidraw7"].path) as rx:
        with pytest.raises(veltrix.VeltrixError) as failure:
            rx.device_info()
    # The request is refused before it reaches the device: nothing of the
    # system's to name, and the earlier call's reason is not this one's.
    assert failure.value.name == "RET_SEND_FAIL"
    assert failure.value.detail == ""
    assert str(failure.value).endswith("(RET_SEND_FAIL)")


def test_the_monitor_is_open_from_the_call_on():
    with veltrix.monitor(present=True) as watch:
        # Listening already, for an event loop to wait on.
        selector = selectors.DefaultSelector()
        selector.register(watch, selectors.EVENT_READ)
        events = []
        while (event := watch.next_event(0)) is not None:
            events.append((event.kind, event.node))
        assert events == [("arrived", n) for n in NODES]
        assert selector.select(timeout=0) == []
        selector.close()
    with pytest.raises(ValueError):
        watch.fileno()  # closed


def sleeping(pid):
    """The process is blocked in a call (its state, after its name in stat)."""
    with open("/proc/%d/stat" % pid) as stat:
        return stat.read().rsplit(")", 1)[1].split()[0] == "S"


def test_ctrl_c_ends_a_monitors_wait():
    waiting = subprocess.Popen(
        [sys.executable, "-c", "import veltrix\nm = veltrix.monitor(present=False)\n"
         "print('waiting', flush=True)\ntry:\n    next(m)\nexcept KeyboardInterrupt:\n"
         "    print('interrupted', flush=True)\n"],
        stdout=subprocess.PIPE, text=True)
    assert waiting.stdout.readline() == "waiting\n"
    # Ctrl-C once the child sleeps, which after its line it does in the
    # library's wait alone, however slowly it got there.
    deadline = time.monotonic() + 30
    while not sleeping(waiting.pid) and time.monotonic() < deadline:
        time.sleep(0.01)
    if not sleeping(waiting.pid):
        waiting.kill()
        pytest.fail("the monitor's wait was never seen blocked")
    waiting.send_signal(signal.SIGINT)
    out, _ = waiting.communicate(timeout=10)
    assert out == "interrupted\n"
