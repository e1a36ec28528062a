"""The C library, loaded once; each function given its signature at its first
use."""
import ctypes
import ctypes.util
import sys

# By its SONAME, as a C program finds it (LD_LIBRARY_PATH for a build tree's).
# On Windows, veltrix.dll from the SDK, found on PATH: Python's own DLL search
# leaves PATH out, so the full path is looked up first.
if sys.platform == "win32":
    _NAME = ctypes.util.find_library("veltrix") or "veltrix.dll"
else:
    _NAME = "libveltrix.so.1"

DEV_NAME_LIST_MAX = 16
SUB_DEVICE_INFO = 0
SUB_MOUSE_CHECK = 1
SUB_CLEAR_PAIRING = 3
MONITOR_PRESENT = 1
ARRIVED, LEFT, UNOPENABLE = 1, 2, 3


class DevNameEntry(ctypes.Structure):
    _fields_ = [("devName", ctypes.c_char * 256), ("nickName", ctypes.c_char * 32)]


class ChipReply(ctypes.Structure):
    _fields_ = [("data", ctypes.c_uint8 * 9)]


class Event(ctypes.Structure):
    _fields_ = [
        ("kind", ctypes.c_int),
        ("vid", ctypes.c_uint16),
        ("pid", ctypes.c_uint16),
        ("path", ctypes.c_char * 256),
        ("node", ctypes.c_char * 64),
        ("reason", ctypes.c_char * 256),
    ]


class ClearResult(ctypes.Structure):
    _fields_ = [("outcome", ctypes.c_int32), ("handle", ctypes.c_uint32), ("path", ctypes.c_char * 256)]


class Version(ctypes.Structure):
    _fields_ = [
        ("major", ctypes.c_int),
        ("minor", ctypes.c_int),
        ("patch", ctypes.c_int),
        ("build", ctypes.c_int),
        ("text", ctypes.c_char_p),
    ]


_u32, _p_u32, _p_u16 = ctypes.c_uint32, ctypes.POINTER(ctypes.c_uint32), ctypes.POINTER(ctypes.c_uint16)

# Each function used: the interface revision that brought it (the symbol
# versions of lib/veltrix.map), its result and its arguments.
_SIGNATURES = {
    "DNM_OpenDeviceA": ("1.0", _u32, [_p_u32, ctypes.c_uint8, _p_u16]),
    "DNM_FpcChip592Cmd": ("1.0", _u32, [_u32, ctypes.POINTER(ChipReply), _u32]),
    "DNM_CloseDevice": ("1.0", _u32, [_u32]),
    "PORT_GetusbPortDevNameA": ("1.0", ctypes.c_int32, [ctypes.c_int32, ctypes.c_void_p, ctypes.c_uint8, _p_u16]),
    "DNM_OpenDevicePathA": ("1.1", _u32, [_p_u32, ctypes.c_char_p, _p_u16]),
    "DNM_GetDevicePathA": ("1.1", _u32, [_u32, ctypes.c_char_p, _u32]),
    "veltrix_ret_name": ("1.1", ctypes.c_char_p, [_u32]),
    "veltrix_ret_text": ("1.1", ctypes.c_char_p, [_u32]),
    "veltrix_last_error": ("1.1", ctypes.c_char_p, []),
    "veltrix_get_version": ("1.1", ctypes.POINTER(Version), []),
    "veltrix_monitor_open": ("1.2", ctypes.c_void_p, [ctypes.c_uint]),
    "veltrix_monitor_fd": ("1.2", ctypes.c_int, [ctypes.c_void_p]),
    "veltrix_monitor_next": ("1.2", ctypes.c_int, [ctypes.c_void_p, ctypes.POINTER(Event), ctypes.c_int]),
    "veltrix_monitor_close": ("1.2", None, [ctypes.c_void_p]),
    "veltrix_clear_pairing": ("1.3", ctypes.c_int32, [ctypes.c_char_p, ctypes.POINTER(ClearResult), ctypes.c_void_p,
                                                      ctypes.c_void_p]),
    "veltrix_outcome_key": ("1.3", ctypes.c_char_p, [ctypes.c_int32]),
    "veltrix_outcome_text": ("1.3", ctypes.c_char_p, [ctypes.c_int32]),
    "veltrix_outcome_english": ("1.3", ctypes.c_char_p, [ctypes.c_int32]),
}


class Library:
    """The library's functions as attributes, each looked up at its first use:
    a library older than the package still loads, and only a call that wants
    a function it lacks fails, with `missing(name, interface)` raised."""

    def __init__(self, loaded: ctypes.CDLL, missing):
        self._loaded = loaded
        self._missing = missing

    def has(self, name: str) -> bool:
        return hasattr(self._loaded, name)

    def __getattr__(self, name: str):
        if name not in _SIGNATURES:
            raise AttributeError(name)
        interface, result, arguments = _SIGNATURES[name]
        try:
            function = getattr(self._loaded, name)
        except AttributeError:
            raise self._missing(name, interface) from None
        function.restype = result
        function.argtypes = arguments
        # Found here from now on, without another look-up. Two threads
        # binding it at once set the same signature.
        setattr(self, name, function)
        return function


def load(missing) -> Library:
    return Library(ctypes.CDLL(_NAME, use_errno=True), missing)


def text(raw):
    """A C string of the library's as Python text (UTF-8; never fails)."""
    return (raw or b"").decode("utf-8", errors="replace")
