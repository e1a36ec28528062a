#!/usr/bin/env python3
"""The USB bed: runs a command with emulated USB devices attached to this
kernel (one tavrin-usb per device, over USB/IP into vhci-hcd). It runs inside
the virtual machine (vm-run.py), where the kernel is real: USB core, usbhid,
hidraw, sysfs, device numbers.

Usage: usbbed.py --server TAVRIN_USB [--device DEVICE]... -- COMMAND [ARG]...

DEVICE takes the words of the hidraw bed (hidbed.py), so the same cases run
on both:
  node=N        names the device in the reports below; the kernel picks the
                real hidraw number (devices attach in the order given)
  usb=B-P[.Q]   the port is P (vhci port P-1), or the next free one; B and Q
                are ignored: vhci has one root hub and no hubs
  if=I          the interface number; devices with one usb= are one composite device
  vid=HEX pid=HEX serial=TEXT product=TEXT
  args='...'    tavrin-usb options; --mode OCTAL is the bed's: the node gets
                those permission bits once it is there (the kernel makes 0600)

On standard error it says "usbbed: hidrawN is /dev/hidrawK" for every device
once attached, passes on what the servers say and, after the command, "usbbed
hidrawN: pairing data present|cleared; polling started K times; R requests
answered". The command
finds each server's pid as USBBED_SERVER_<N> and its USB device's sysfs path
as USBBED_USB_<N>. Exit status: the command's; 1 when a device does not come.
"""
import glob
import os
import re
import shlex
import signal
import subprocess
import sys
import time

VHCI = "/sys/devices/platform/vhci_hcd.0"


class BedDevice:
    def __init__(self, text):
        fields = dict(word.split("=", 1) for word in shlex.split(text))
        self.node = int(fields["node"])
        self.usb = fields.get("usb", "")
        self.interface = int(fields.get("if", "0"))
        self.vid = fields.get("vid", "2541")
        self.pid = fields.get("pid", "2547")
        self.serial = fields.get("serial")
        self.product = fields.get("product")
        self.args = shlex.split(fields.get("args", ""))
        self.mode = None
        if "--mode" in self.args:
            at = self.args.index("--mode")
            self.mode = int(self.args[at + 1], 8)
            del self.args[at:at + 2]


def port_of(usb, taken):
    wanted = int(re.split(r"[-.]", usb)[1]) - 1 if usb else 0
    ports = int(open(VHCI + "/nports").read()) // 2  # the first half are the USB 2 ports
    for port in [wanted] + list(range(ports)):
        if 0 <= port < ports and port not in taken:
            return port
    raise SystemExit("usbbed: no free vhci port")


def server_args(group):
    """One tavrin-usb for the devices that share a usb= word, interfaces in order."""
    first = group[0]
    args = ["--vid", first.vid, "--pid", first.pid]
    if first.serial:
        args += ["--serial", first.serial]
    if first.product:
        args += ["--product", first.product]
    rest = []
    for dev in sorted(group, key=lambda d: d.interface):
        own = list(dev.args)
        if "--device" in own:
            at = own.index("--device")
            args += own[at:at + 2]
            del own[at:at + 2]
        elif "--descriptor" not in own and len(group) > 1:
            args += ["--device", "receiver"]
        rest += own
    return args + rest


def hidraw_of(usb_dir, interface, timeout=30):
    """Waits for the interface's hidraw node; its name, or None."""
    deadline = time.monotonic() + timeout
    base = os.path.basename(usb_dir)
    while time.monotonic() < deadline:
        found = glob.glob(f"{usb_dir}/{base}:1.{interface}/*/hidraw/hidraw*")
        if found and os.path.exists("/dev/" + os.path.basename(found[0])):
            return os.path.basename(found[0])
        time.sleep(0.05)
    return None


def attached_devices():
    """The USB devices on the controller's ports (not the root hubs' own interfaces)."""
    return [d for d in glob.glob(VHCI + "/usb*/*-*") if ":" not in os.path.basename(d)]


def main(argv):
    server, texts, command = None, [], []
    i = 0
    while i < len(argv):
        if argv[i] == "--":
            command = argv[i + 1:]
            break
        if argv[i] in ("--server", "--device") and i + 1 < len(argv):
            if argv[i] == "--server":
                server = argv[i + 1]
            else:
                texts.append(argv[i + 1])
            i += 2
            continue
        print(f"usbbed: unknown argument {argv[i]}", file=sys.stderr)
        return 64
    if not server or not command:
        print(__doc__, file=sys.stderr)
        return 64
    if not os.path.isdir(VHCI):
        print("usbbed: no vhci-hcd here (run it in the virtual machine: tests/vm/vm-run.py)", file=sys.stderr)
        return 1

    devices = [BedDevice(t) for t in texts]
    groups = {}
    for dev in devices:
        groups.setdefault(dev.usb or f"node{dev.node}", []).append(dev)
    servers, env, taken, status = [], dict(os.environ), set(), 1
    try:
        for key, group in groups.items():
            port = port_of(group[0].usb, taken)
            taken.add(port)
            proc = subprocess.Popen([server, "--port", str(port)] + server_args(group), stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True)
            usb_dir = proc.stdout.readline().strip()
            servers.append((group, proc))
            if not usb_dir:
                print(f"usbbed: tavrin-usb did not attach: {proc.stderr.read()}", file=sys.stderr)
                return 1
            for dev in group:
                node = hidraw_of(usb_dir, dev.interface)
                if node is None:
                    print(f"usbbed: the device node={dev.node} got no hidraw node", file=sys.stderr)
                    return 1
                if dev.mode is not None:
                    os.chmod("/dev/" + node, dev.mode)
                print(f"usbbed: hidraw{dev.node} is /dev/{node}", file=sys.stderr, flush=True)
                env[f"USBBED_SERVER_{dev.node}"] = str(proc.pid)
                env[f"USBBED_USB_{dev.node}"] = usb_dir
        status = subprocess.call(command, env=env)
    finally:
        for group, proc in servers:
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
            try:
                _, err = proc.communicate(timeout=20)
            except subprocess.TimeoutExpired:
                proc.kill()
                _, err = proc.communicate()
            sys.stderr.write(err)
            report = re.search(r"(\d+) requests answered; pairing data (\w+); polling started (\d+) times", err)
            for dev in group:
                if report:
                    print(f"usbbed hidraw{dev.node}: pairing data {report.group(2)}; "
                          f"polling started {report.group(3)} times; {report.group(1)} requests answered",
                          file=sys.stderr)
        # Wait for the kernel to let the nodes go, so the next bed starts clean.
        deadline = time.monotonic() + 10
        while attached_devices() and time.monotonic() < deadline:
            time.sleep(0.05)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
