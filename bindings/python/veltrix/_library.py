"""The C library, loaded once, with the signatures of the functions used."""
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


def _load():
    lib = ctypes.CDLL(_NAME, use_errno=True)
    u32, p_u32, p_u16 = ctypes.c_uint32, ctypes.POINTER(ctypes.c_uint32), ctypes.POINTER(ctypes.c_uint16)
    signatures = {
        "DNM_OpenDeviceA": (u32, [p_u32, ctypes.c_uint8, p_u16]),
        "DNM_OpenDevicePathA": (u32, [p_u32, ctypes.c_char_p, p_u16]),
        "DNM_GetDevicePathA": (u32, [u32, ctypes.c_char_p, u32]),
        "DNM_FpcChip592Cmd": (u32, [u32, ctypes.POINTER(ChipReply), u32]),
        "DNM_CloseDevice": (u32, [u32]),
        "PORT_GetusbPortDevNameA": (ctypes.c_int32, [ctypes.c_int32, ctypes.c_void_p, ctypes.c_uint8, p_u16]),
        "veltrix_ret_name": (ctypes.c_char_p, [u32]),
        "veltrix_ret_text": (ctypes.c_char_p, [u32]),
        "veltrix_last_error": (ctypes.c_char_p, []),
        "veltrix_get_version": (ctypes.POINTER(Version), []),
        "veltrix_monitor_open": (ctypes.c_void_p, [ctypes.c_uint]),
        "veltrix_monitor_fd": (ctypes.c_int, [ctypes.c_void_p]),
        "veltrix_monitor_next": (ctypes.c_int, [ctypes.c_void_p, ctypes.POINTER(Event), ctypes.c_int]),
        "veltrix_monitor_close": (None, [ctypes.c_void_p]),
        "veltrix_clear_pairing": (ctypes.c_int32, [ctypes.c_char_p, ctypes.POINTER(ClearResult), ctypes.c_void_p,
                                                   ctypes.c_void_p]),
        "veltrix_outcome_key": (ctypes.c_char_p, [ctypes.c_int32]),
        "veltrix_outcome_text": (ctypes.c_char_p, [ctypes.c_int32]),
        "veltrix_outcome_english": (ctypes.c_char_p, [ctypes.c_int32]),
    }
    for name, (result, arguments) in signatures.items():
        function = getattr(lib, name)
        function.restype = result
        function.argtypes = arguments
    return lib


lib = _load()


def text(raw):
    """A C string of the library's as Python text (UTF-8; never fails)."""
    return (raw or b"").decode("utf-8", errors="replace")
