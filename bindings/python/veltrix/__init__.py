"""Tavrin USB wireless receivers from Python, over libveltrix.

    receivers()            the receivers attached, as the listing gives them
    open(path=None)        a session with one receiver (a context manager)
    clear(path=None)       the whole clear-pairing procedure, as the program runs it
    monitor(present=True)  receivers arriving and leaving: an iterator with
                           close(), fileno() and next_event(timeout)
    version()              the library's version
    VeltrixError           what a failed call raises

Sessions may be used from several threads at once, each from one thread at a
time; see veltrix(3) for the library's rules.

Any libveltrix 1.x loads: each function is looked up at its first use. With a
library older than a call needs, the call raises VeltrixError saying so
("veltrix_clear_pairing needs libveltrix 1.3; the library loaded is older"):
clear() and the outcomes' texts need interface 1.3, monitor() 1.2, open(path),
Session.path and version() 1.1; receivers(), open() and a session's commands
work with 1.0.
"""
import ctypes
import dataclasses
import errno
import re
import time
from dataclasses import dataclass
from typing import List, Optional

from ._library import (ARRIVED, DEV_NAME_LIST_MAX, LEFT, MONITOR_PRESENT, SUB_CLEAR_PAIRING, SUB_DEVICE_INFO,
                       SUB_MOUSE_CHECK, UNOPENABLE, ChipReply, ClearResult, DevNameEntry, Event as _CEvent, load, text)

__all__ = ["Receiver", "Session", "Outcome", "Event", "Monitor", "VeltrixError", "receivers", "open", "clear", "monitor",
           "version", "CLEARED", "NO_RECEIVER", "INFO_FAILED", "NOT_RECEIVER", "MOUSE_ON", "CLEAR_REFUSED"]


class VeltrixError(Exception):
    """A call of the library failed.

    code    the return code (an int; None where the call has none, as the
            monitor's, or where the library lacks the function called)
    name    its name, as the C headers spell it ("RET_SDK_BAD_HANDLE"; ""
            from a 1.0 library, which names none)
    text    what it means, in one English sentence (likewise)
    detail  the library's last failure on this thread, in words
            ("open /dev/hidraw3: Permission denied"), or ""
    """

    def __init__(self, code: Optional[int], what: str, *, detail: Optional[str] = None):
        self.code = code
        named = code is not None and lib.has("veltrix_ret_name")
        self.name = text(lib.veltrix_ret_name(code)) if named else ""
        self.text = text(lib.veltrix_ret_text(code)) if named else ""
        if detail is None:
            # The library empties its reason as each call begins: what is
            # there is the failed call's own, and "" when it met nothing to
            # name.
            detail = text(lib.veltrix_last_error()) if lib.has("veltrix_last_error") else ""
        self.detail = detail
        if named:
            what += ": %s (%s)" % (self.text, self.name)
        elif code is not None:
            what += ": return code %#x" % code
        super().__init__(what + (": " + self.detail if self.detail else ""))


def _missing(name: str, interface: str) -> VeltrixError:
    # No call was made: whatever reason the library holds is an earlier call's.
    return VeltrixError(None, "%s needs libveltrix %s; the library loaded is older" % (name, interface), detail="")


lib = load(_missing)


def _check(code: int, what: str) -> None:
    if code != 0:
        raise VeltrixError(code, what)


_NODE = re.compile(r"#(hidraw\d+)&")
_IDS = re.compile(r"vid_([0-9a-fA-F]{4})&pid_([0-9a-fA-F]{4})")


@dataclass(frozen=True)
class Receiver:
    """One receiver interface, as the listing gives it."""

    path: str      # the device path, for open(path=...)
    node: str      # the device node: "/dev/hidraw3" ("" where the path names none)
    vid: int
    pid: int
    nickname: str  # "Nick_00", "Nick_01", ... in listing order


def _receiver(path: str, nickname: str) -> Receiver:
    node = _NODE.search(path)
    ids = _IDS.search(path)
    return Receiver(path=path, node="/dev/" + node.group(1) if node else "",
                    vid=int(ids.group(1), 16) if ids else 0, pid=int(ids.group(2), 16) if ids else 0,
                    nickname=nickname)


def receivers() -> List[Receiver]:
    """The receivers attached and openable now, in the listing's order (an
    empty list when there are none)."""
    entries = (DevNameEntry * DEV_NAME_LIST_MAX)()
    pid = ctypes.c_uint16(0)
    count = lib.PORT_GetusbPortDevNameA(0, entries, 1, ctypes.byref(pid))
    return [_receiver(text(e.devName), text(e.nickName)) for e in entries[:max(count, 0)]]


class _Closing:
    """What owns a handle of the library's: a with block, or the collector,
    closes it (close() is the owner's)."""

    def close(self) -> None:
        raise NotImplementedError

    def __enter__(self):
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __del__(self) -> None:
        self.close()


class Session(_Closing):
    """An open receiver. Close it with close(), or use it in a with block."""

    def __init__(self, handle: int):
        self._handle = handle

    @property
    def path(self) -> str:
        """The device path the session was opened with."""
        buffer = ctypes.create_string_buffer(512)
        _check(lib.DNM_GetDevicePathA(self._open(), buffer, len(buffer)), "path")
        return text(buffer.value)

    def _open(self) -> int:
        if self._handle == 0:
            raise ValueError("the session is closed")
        return self._handle

    def _command(self, sub: int) -> "tuple[int, bytes]":
        reply = ChipReply()
        code = lib.DNM_FpcChip592Cmd(self._open(), ctypes.byref(reply), sub)
        return code, bytes(reply.data)

    def device_info(self) -> bytes:
        """The nine bytes of the receiver's device information (byte 0 is the
        device kind: 0 for a receiver). Raises VeltrixError."""
        code, data = self._command(SUB_DEVICE_INFO)
        _check(code, "device information")
        return data

    def mouse_on(self) -> bool:
        """Whether a paired mouse answered (it is switched on): the mouse
        check succeeded. Its failure is an answer too, and raises nothing."""
        code, _ = self._command(SUB_MOUSE_CHECK)
        return code == 0

    def clear_pairing(self) -> None:
        """Clears the receiver's pairing data. Raises VeltrixError when it
        refuses. Unlike clear(), nothing is checked first."""
        code, _ = self._command(SUB_CLEAR_PAIRING)
        _check(code, "clear pairing")

    def close(self) -> None:
        """Ends the session; closing again does nothing."""
        if self._handle != 0:
            lib.DNM_CloseDevice(self._handle)
            self._handle = 0


def open(path: Optional[str] = None) -> Session:  # noqa: A001 - the package's own open
    """Opens a receiver: the one at `path` (from receivers()), or, without
    one, the one the program would clear (the second listed when there are
    two or more). Raises VeltrixError when none opens."""
    handle = ctypes.c_uint32(0)
    pid = ctypes.c_uint16(0)
    if path is None:
        code = lib.DNM_OpenDeviceA(ctypes.byref(handle), 1, ctypes.byref(pid))
    else:
        code = lib.DNM_OpenDevicePathA(ctypes.byref(handle), path.encode("utf-8"), ctypes.byref(pid))
    _check(code, "open " + (path or "a receiver"))
    return Session(handle.value)


@dataclass(frozen=True)
class Outcome:
    """How a clear ended: `key` as the program's JSON output names it,
    `exit_status` as the program returns it, `text` as its window shows it,
    `meaning` in English.

    A clear's outcome also tells where it happened, which equality leaves out
    (clear() == veltrix.CLEARED holds whatever receiver was cleared):
    `path` is the device path of the receiver the clear opened ("" when none
    opened), `detail` after "no_receiver" why none opened, in the library's
    words ("" when the system gave no reason, and after every other outcome).

    An outcome of a later library than this package knows (a seventh) keeps
    its value in `exit_status`, its key, text and meaning as that library
    gives them (key "unknown" and meaning "unknown outcome N" should it name
    none), and equals none of the six constants.
    """

    key: str
    exit_status: int
    path: str = dataclasses.field(default="", compare=False)
    detail: str = dataclasses.field(default="", compare=False)

    @property
    def text(self) -> str:
        """As the program's window shows it (Chinese). Needs libveltrix 1.3."""
        return text(lib.veltrix_outcome_text(self.exit_status))

    @property
    def meaning(self) -> str:
        """In English. Needs libveltrix 1.3."""
        return text(lib.veltrix_outcome_english(self.exit_status)) or "unknown outcome %d" % self.exit_status

    @property
    def cleared(self) -> bool:
        return self.key == "cleared"


# The library's outcomes, by value (the program's exit statuses), with their
# keys, which stay as they are: known without asking the library, so that the
# package loads with one that has no clear.
_OUTCOMES = tuple(Outcome(key=key, exit_status=value) for value, key in enumerate(
    ("cleared", "no_receiver", "info_failed", "not_receiver", "mouse_on", "clear_refused")))
CLEARED, NO_RECEIVER, INFO_FAILED, NOT_RECEIVER, MOUSE_ON, CLEAR_REFUSED = _OUTCOMES


def _outcome(value: int) -> Outcome:
    if 0 <= value < len(_OUTCOMES):
        return _OUTCOMES[value]
    return Outcome(key=text(lib.veltrix_outcome_key(value)) or "unknown", exit_status=value)


def clear(path: Optional[str] = None) -> Outcome:
    """Clears a receiver's pairing data as the program does (the library's
    own procedure): opens it (see open()), reads its device information,
    refuses a device that is no receiver, refuses while its paired mouse
    answers, then clears. Returns the outcome, with the path of the receiver
    it opened and, when it opened none, the library's reason (see Outcome);
    raises nothing for the outcomes. Raises VeltrixError when the library is
    older than 1.3 ("needs libveltrix 1.3")."""
    result = ClearResult()
    value = lib.veltrix_clear_pairing(None if path is None else path.encode("utf-8"), ctypes.byref(result), None, None)
    # Read at once, before another call of the library's on this thread
    # empties it. The library answers for its reason after no_receiver alone:
    # after the others it may be a step's the clear went past (a mouse check
    # that fails is the go-ahead).
    detail = text(lib.veltrix_last_error()) if value == NO_RECEIVER.exit_status else ""
    return dataclasses.replace(_outcome(value), path=text(result.path), detail=detail)


@dataclass(frozen=True)
class Event:
    """A receiver interface arrived ("arrived"), left ("left"), or is attached
    but may not be opened by this process ("unopenable", with the reason)."""

    kind: str
    path: str
    node: str
    vid: int
    pid: int
    reason: str


_KINDS = {ARRIVED: "arrived", LEFT: "left", UNOPENABLE: "unopenable"}


# How long one wait in the library lasts at most: Python runs its signal
# handlers (Ctrl-C's KeyboardInterrupt) only between calls, and a signal
# delivered to another thread does not end this thread's wait.
_WAIT_SLICE_MS = 500


class Monitor(_Closing):
    """Receivers arriving and leaving; see monitor(). Iterate over it, or
    wait on fileno() with selectors or asyncio and call next_event(0) when it
    is readable. close() it, or use it in a with block."""

    def __init__(self, present: bool, timeout: Optional[float]):
        self._handle = None  # for __del__, should the open fail
        self._handle = lib.veltrix_monitor_open(MONITOR_PRESENT if present else 0)
        if not self._handle:
            raise VeltrixError(None, "monitor")
        self._timeout = timeout

    def _open(self) -> int:
        if not self._handle:
            raise ValueError("the monitor is closed")
        return self._handle

    def fileno(self) -> int:
        """A descriptor that becomes readable when events wait (do not read
        or close it). On Windows the value of an event handle, signalled
        while events wait, for WaitForSingleObject (not for selectors)."""
        return lib.veltrix_monitor_fd(self._open())

    def next_event(self, timeout: Optional[float] = None) -> Optional[Event]:
        """The next event, waiting up to `timeout` seconds (None: for ever;
        0: not at all); None when none came. Raises VeltrixError when the
        wait fails, KeyboardInterrupt on Ctrl-C."""
        handle = self._open()
        deadline = None if timeout is None else time.monotonic() + max(0.0, timeout)
        event = _CEvent()
        while True:
            left = _WAIT_SLICE_MS if deadline is None else max(0, int((deadline - time.monotonic()) * 1000))
            got = lib.veltrix_monitor_next(handle, ctypes.byref(event), min(left, _WAIT_SLICE_MS))
            if got == 1:
                return Event(kind=_KINDS.get(event.kind, "unknown"), path=text(event.path), node=text(event.node),
                             vid=event.vid, pid=event.pid, reason=text(event.reason))
            # A signal ended the wait: its Python handler has run by now (and
            # raised, for Ctrl-C); any other signal only restarts the wait.
            if got < 0 and ctypes.get_errno() != errno.EINTR:
                raise VeltrixError(None, "monitor")
            if got == 0 and deadline is not None and time.monotonic() >= deadline:
                return None

    def __iter__(self) -> "Monitor":
        return self

    def __next__(self) -> Event:
        event = self.next_event(self._timeout)
        if event is None:
            raise StopIteration
        return event

    def close(self) -> None:
        """Stops watching; closing again does nothing."""
        if self._handle:
            lib.veltrix_monitor_close(self._handle)
            self._handle = None


def monitor(present: bool = True, timeout: Optional[float] = None) -> Monitor:
    """Receivers arriving and leaving, as they happen, watched from this call
    on (nothing plugged in after it returns is missed): with `present`, those
    attached already come first (as "arrived" or "unopenable"). Iterating
    ends when no event came for `timeout` seconds (None: never by itself).
    Raises VeltrixError when no monitor can be made. Linux only."""
    return Monitor(present, timeout)


def version() -> str:
    """The version of the library in use: "1.0.0.3". Needs libveltrix 1.1."""
    return text(lib.veltrix_get_version().contents.text)
