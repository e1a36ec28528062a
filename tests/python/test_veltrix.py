"""The Python package, as installed (from pip or from the Debian package), on
the hidraw test bed: five receivers 2541:2547 at nodes 3 to 7, in listing
order: one that clears, one whose paired mouse is on, one that says it is no
receiver, one that refuses to clear, one whose numbered reports take no
request."""
import json
import os
import re
import selectors
import shutil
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
    path = by_node()[node].path
    got = veltrix.clear(path)
    assert got == outcome
    assert (got.path, got.detail) == (path, "")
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
    got = veltrix.clear()
    assert got == veltrix.MOUSE_ON
    assert got.path == by_node()["/dev/hidraw4"].path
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
    got = veltrix.clear(path)
    assert got == veltrix.NO_RECEIVER
    assert got.path == ""
    assert detail in got.detail


# A libveltrix of another interface than the one built here, without a device
# behind it: INTERFACE 10 is 1.0, 12 is 1.2, 14 a later one than the package
# knows, with a seventh outcome (6, named) and an eighth it does not name.
STAND_IN = r"""
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

uint32_t DNM_OpenDeviceA(uint32_t* handle, uint8_t selector, uint16_t* pid) { return 0x60002; }
uint32_t DNM_FpcChip592Cmd(uint32_t handle, void* reply, uint32_t sub) { return 0x60002; }
uint32_t DNM_CloseDevice(uint32_t handle) { return 0; }
int32_t PORT_GetusbPortDevNameA(int32_t from, char* entries, uint8_t select, uint16_t* pid) {
    strcpy(entries, "\\\\?\\hid#vid_2541&pid_2547#hidraw9&00000000&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}");
    strcpy(entries + 256, "Nick_00");
    return 1;
}
#if INTERFACE >= 11
const char* veltrix_ret_name(uint32_t code) { return "RET_SDK_BAD_HANDLE"; }
const char* veltrix_ret_text(uint32_t code) { return "no session"; }
const char* veltrix_last_error(void) { return "the stand-in's reason"; }
struct version { int major, minor, patch, build; const char* text; };
const struct version* veltrix_get_version(void) {
    static const struct version v = {1, 0, 0, 0, "stand-in"};
    return &v;
}
#endif
#if INTERFACE >= 12
void* veltrix_monitor_open(unsigned flags) { return NULL; }
#endif
#if INTERFACE >= 13
struct result { int32_t outcome; uint32_t handle; char path[256]; };
/* The outcome is the number the path spells. */
int32_t veltrix_clear_pairing(const char* path, struct result* result, void* on_outcome, void* context) {
    result->outcome = atoi(path);
    result->handle = 0;
    snprintf(result->path, sizeof result->path, "opened %s", path);
    return result->outcome;
}
const char* veltrix_outcome_key(int32_t outcome) { return outcome == 6 ? "paused" : ""; }
const char* veltrix_outcome_text(int32_t outcome) { return outcome == 6 ? "接收器已暂停" : ""; }
const char* veltrix_outcome_english(int32_t outcome) { return outcome == 6 ? "the receiver is paused" : ""; }
#endif
"""

# Run in a process of its own with the stand-in loaded: what each expression
# gave, or the VeltrixError it raised.
EVALUATE = """
import json, sys, veltrix
def outcome(o):
    return {"key": o.key, "exit_status": o.exit_status, "text": o.text, "meaning": o.meaning, "path": o.path,
            "detail": o.detail, "cleared": o.cleared, "known": o in (veltrix.CLEARED, veltrix.NO_RECEIVER,
            veltrix.INFO_FAILED, veltrix.NOT_RECEIVER, veltrix.MOUSE_ON, veltrix.CLEAR_REFUSED)}
try:
    print(json.dumps(["gave", eval(sys.argv[1])]))
except veltrix.VeltrixError as failure:
    print(json.dumps(["raised", str(failure), failure.code, failure.detail]))
"""


@pytest.fixture(scope="module")
def stand_ins(tmp_path_factory):
    compiler = shutil.which("cc")
    if compiler is None:
        pytest.skip("no C compiler for the stand-in libraries")
    folder = tmp_path_factory.mktemp("stand-ins")
    (folder / "stand_in.c").write_text(STAND_IN)
    built = {}
    for interface in (10, 12, 14):
        built[interface] = folder / str(interface)
        built[interface].mkdir()
        subprocess.run([compiler, "-shared", "-fPIC", "-DINTERFACE=%d" % interface, "-o",
                        str(built[interface] / "libveltrix.so.1"), str(folder / "stand_in.c")], check=True)
    return built


def needs(function, interface):
    return ["raised", "%s needs libveltrix %s; the library loaded is older" % (function, interface), None, ""]


@pytest.mark.parametrize("interface, expression, result", [
    # Loads, and what 1.0 had still works; its failures are numbers alone.
    (10, "[(r.node, r.nickname) for r in veltrix.receivers()]", ["gave", [["/dev/hidraw9", "Nick_00"]]]),
    (10, "veltrix.open()", ["raised", "open a receiver: return code 0x60002", 0x60002, ""]),
    (10, "veltrix.version()", needs("veltrix_get_version", "1.1")),
    (10, "veltrix.monitor()", needs("veltrix_monitor_open", "1.2")),
    (10, "veltrix.clear()", needs("veltrix_clear_pairing", "1.3")),
    # The reason the library holds is an earlier call's, not the refusal's.
    (12, "veltrix.version()", ["gave", "stand-in"]),
    (12, "veltrix.clear()", needs("veltrix_clear_pairing", "1.3")),
    (12, "veltrix.MOUSE_ON.text", needs("veltrix_outcome_text", "1.3")),
    (12, "veltrix.CLEARED.key", ["gave", "cleared"]),
    # A later library's outcomes are its own; the reason is read after
    # no_receiver alone.
    (14, "outcome(veltrix.clear('6'))", ["gave", {
        "key": "paused", "exit_status": 6, "text": "接收器已暂停", "meaning": "the receiver is paused",
        "path": "opened 6", "detail": "", "cleared": False, "known": False}]),
    (14, "outcome(veltrix.clear('7'))", ["gave", {
        "key": "unknown", "exit_status": 7, "text": "", "meaning": "unknown outcome 7", "path": "opened 7",
        "detail": "", "cleared": False, "known": False}]),
    (14, "[(o == known, o.detail) for o, known in ((veltrix.clear('0'), veltrix.CLEARED), "
         "(veltrix.clear('1'), veltrix.NO_RECEIVER))]", ["gave", [[True, ""], [True, "the stand-in's reason"]]]),
])
def test_a_library_of_another_interface(stand_ins, interface, expression, result):
    environment = dict(os.environ, LD_LIBRARY_PATH=str(stand_ins[interface]))
    ran = subprocess.run([sys.executable, "-c", EVALUATE, expression], env=environment, capture_output=True,
                         text=True, timeout=60)
    assert ran.returncode == 0, ran.stderr
    assert json.loads(ran.stdout) == result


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
        # The receivers attached at the open wait in the monitor: its
        # descriptor says so, before any device event.
        assert len(selector.select(timeout=0)) == 1
        events = []
        while (event := watch.next_event(0)) is not None:
            events.append((event.kind, event.node))
            # Ready while any is left to take, and only then.
            assert len(selector.select(timeout=0)) == (1 if len(events) < len(NODES) else 0), events
        assert events == [("arrived", n) for n in NODES]
        assert selector.select(timeout=0) == []
        selector.close()
    with pytest.raises(ValueError):
        watch.fileno()  # closed


# poll and ppoll on x86_64, the calls the monitor's wait blocks in.
POLL_CALLS = {"7", "271"}


def waiting_in_poll(pid):
    """The process is blocked in poll(): the library's wait, not some other
    call on its way there (a signal that came before the wait began would be
    taken by Python's handler and leave the wait to block for ever)."""
    with open("/proc/%d/syscall" % pid) as call:
        return call.read().split()[0] in POLL_CALLS


def test_ctrl_c_ends_a_monitors_wait():
    waiting = subprocess.Popen(
        [sys.executable, "-c", "import veltrix\nm = veltrix.monitor(present=False)\n"
         "print('waiting', flush=True)\ntry:\n    next(m)\nexcept KeyboardInterrupt:\n"
         "    print('interrupted', flush=True)\n"],
        stdout=subprocess.PIPE, text=True,
        # As a terminal starts it: a runner that started us in the background
        # without job control left SIGINT ignored, and Python keeps an
        # ignored SIGINT ignored.
        preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    assert waiting.stdout.readline() == "waiting\n"
    # Ctrl-C once the child is in the library's wait, however slowly it got there.
    deadline = time.monotonic() + 30
    while not waiting_in_poll(waiting.pid) and time.monotonic() < deadline:
        time.sleep(0.01)
    if not waiting_in_poll(waiting.pid):
        waiting.kill()
        pytest.fail("the monitor's wait was never seen blocked")
    # Python catches SIGINT only where it was not ignored when it started.
    with open("/proc/%d/status" % waiting.pid) as status:
        masks = dict(line.split(":\t") for line in status.read().splitlines() if line.startswith("Sig"))
    assert int(masks["SigCgt"], 16) & (1 << (signal.SIGINT - 1)), masks
    waiting.send_signal(signal.SIGINT)
    out, _ = waiting.communicate(timeout=10)
    assert out == "interrupted\n"
