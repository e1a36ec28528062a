#!/usr/bin/env python3
"""tavrin-usb's side of USB/IP, with this script playing the kernel's
vhci-hcd on a socket pair (--socket): control transfers answered or stalled,
interrupt IN transfers kept pending and cancelled by UNLINK, and a peer that
breaks the protocol ending the server with a clear message, not a hang.
Usage: usbip_wire_test.py TAVRIN_USB"""
import socket
import struct
import subprocess
import sys

server = sys.argv[1]
failures = []


def check(what, ok):
    print(("ok " if ok else "FAILED ") + what)
    if not ok:
        failures.append(what)


def start():
    ours, theirs = socket.socketpair()
    proc = subprocess.Popen([server, "--socket", str(theirs.fileno())], pass_fds=[theirs.fileno()],
                            stderr=subprocess.PIPE, text=True)
    theirs.close()
    ours.settimeout(5)
    return ours, proc


def submit(sock, seq, ep, direction, length, setup=b"\0" * 8, data=b""):
    sock.sendall(struct.pack(">IIIIIIIiII", 1, seq, 0x10002, direction, ep, 0, length, 0, 0, 0) + setup + data)


def receive(sock):
    header = b""
    while len(header) < 48:
        chunk = sock.recv(48 - len(header))
        if not chunk:
            raise EOFError
        header += chunk
    command, seq, _, _, _, status, actual = struct.unpack(">IIIIIiI", header[:28])
    return command, seq, status, actual


def receive_in(sock):
    command, seq, status, actual = receive(sock)
    data = b""
    while len(data) < (actual if status == 0 else 0):
        data += sock.recv(actual - len(data))
    return command, seq, status, data


sock, proc = start()
submit(sock, 1, 0, 1, 64, bytes([0x80, 6, 0, 1, 0, 0, 64, 0]))
command, seq, status, data = receive_in(sock)
check("device descriptor: RET_SUBMIT, same seqnum, 18 bytes", (command, seq, status, len(data), data[:1]) ==
      (3, 1, 0, 18, b"\x12"))
submit(sock, 2, 0, 1, 10, bytes([0x80, 6, 0, 6, 0, 0, 10, 0]))
check("device qualifier stalled (-EPIPE)", receive_in(sock)[:3] == (3, 2, -32))
submit(sock, 3, 0, 0, 0, bytes([0, 9, 1, 0, 0, 0, 0, 0]))
check("SET_CONFIGURATION answered", receive_in(sock)[:3] == (3, 3, 0))
submit(sock, 4, 1, 1, 64)  # interrupt IN: nothing to send yet, stays pending
sock.sendall(struct.pack(">IIIIII", 2, 5, 0x10002, 0, 1, 4) + b"\0" * 24)
check("pending IN transfer unlinked (-ECONNRESET), no RET_SUBMIT for it", receive(sock)[:3] == (4, 5, -104))
sock.sendall(struct.pack(">IIIIII", 2, 6, 0x10002, 0, 1, 4) + b"\0" * 24)
check("unlink of a transfer no longer pending answered 0", receive(sock)[:3] == (4, 6, 0))


def ends_with(proc, message, what):
    """The server ends at once, status 1, saying `message`."""
    try:
        _, err = proc.communicate(timeout=20)
        check(what, proc.returncode == 1 and message in err)
    except subprocess.TimeoutExpired:
        proc.kill()
        check(what + " (it hung)", False)


sock.sendall(struct.pack(">IIII", 1, 7, 0, 0))  # a header cut short
sock.shutdown(socket.SHUT_WR)
ends_with(proc, "short header", "a short header ends it with a message")

sock, proc = start()
sock.sendall(struct.pack(">IIIII", 9, 1, 0, 0, 0) + b"\0" * 28)
ends_with(proc, "unknown command", "an unknown command ends it with a message")

sys.exit(1 if failures else 0)
