#!/usr/bin/env python3
"""The hidraw test bed: runs a command on a machine that has emulated HID devices.

Inside a private mount namespace it starts one tavrin-hid server per device,
lays out a sysfs tree for them as the kernel would (USB device, interface, hid
device with its report descriptor, hidraw node), and puts each server's node at
/dev/hidraw<N> in a private copy of /dev. Product code sees ordinary hidraw
devices; nothing outside the namespace changes, and everything is gone when the
command ends.

Usage: hidbed.py --server TAVRIN_HID [--dev-links] [--device DEVICE]... -- COMMAND [ARG]...

--dev-links makes /dev/hidraw<N> a symbolic link to the server's file instead
of a bind mount, for programs that watch /dev for devices coming and going
(Wine's winebus with "DisableUdevd"): removing the link unplugs, making it
again plugs in. The command finds each server's pid and file in the
environment as HIDBED_SERVER_<N> and HIDBED_FILE_<N>; SIGUSR1 to a server
unplugs its device, SIGUSR2 plugs it in again.

DEVICE describes one device in key=value words (shell quoting):
  node=N        the hidraw number (required)
  usb=B-P[.Q]   the USB device: bus B, port P on the root hub, [.Q on a hub]
  if=I          its interface number (several devices with one usb= make a composite device)
  interfaces=N  the USB device's configuration has N interfaces (bNumInterfaces), however
                many of them the bed lays out: a composite device still coming up
  vid=HEX pid=HEX bcd=HEX serial=TEXT product=TEXT
  args='...'    further tavrin-hid options (device kind, emulator options)

Exit status: the command's; 77 when the bed cannot be built here (not root, no
FUSE, no mount namespaces).
"""
import os
import shlex
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import time
import fcntl

SKIP = 77
HIDRAW_MAJOR = 240
# Where the made-up host controller goes: the PCI root where there is one (a
# machine without PCI has its devices under platform).
PCI = next((d for d in ("/sys/devices/pci0000:00", "/sys/devices/platform") if os.path.isdir(d)),
           "/sys/devices/pci0000:00")
HIDIOCGRDESCSIZE = 0x80044801
HIDIOCGRDESC = 0x90044802


def run(*cmd):
    subprocess.run(cmd, check=True)


def write(path, text, mode="w"):
    with open(path, mode) as f:
        f.write(text)


def link(target_abs, at):
    """A relative symbolic link, as sysfs makes them."""
    os.symlink(os.path.relpath(target_abs, os.path.dirname(at)), at)


def overlay(directory, save, skip=()):
    """Puts a tmpfs over `directory` and binds its original entries back in."""
    os.makedirs(save, exist_ok=True)
    run("mount", "--bind", directory, save)
    run("mount", "-t", "tmpfs", "-o", "mode=755", "tmpfs", directory)
    for name in sorted(os.listdir(save)):
        if name in skip:
            continue
        src, dst = os.path.join(save, name), os.path.join(directory, name)
        st = os.lstat(src)
        if stat.S_ISLNK(st.st_mode):
            os.symlink(os.readlink(src), dst)
            continue
        if stat.S_ISDIR(st.st_mode):
            os.mkdir(dst)
        else:
            open(dst, "w").close()
        try:
            run("mount", "--bind", src, dst)
        except subprocess.CalledProcessError:
            pass  # an entry that cannot be bound is of no use to the tests


class BedDevice:
    """One device of the bed, read from its --device words."""

    def __init__(self, text):
        fields = dict(word.split("=", 1) for word in shlex.split(text))
        self.node = int(fields["node"])
        self.usb = fields.get("usb", "%d-%d" % (90, self.node + 1))
        self.bus = int(self.usb.split("-")[0])
        self.interface = int(fields.get("if", "0"))
        self.interfaces = int(fields.get("interfaces", "0"))
        self.vid = int(fields.get("vid", "2541"), 16)
        self.pid = int(fields.get("pid", "2547"), 16)
        self.bcd = int(fields.get("bcd", "0100"), 16)
        self.serial = fields.get("serial", "")
        self.product = fields.get("product", "Test device")
        self.args = shlex.split(fields.get("args", ""))


def descriptor_of(node_file):
    fd = os.open(node_file, os.O_RDWR)
    try:
        size = struct.unpack("i", fcntl.ioctl(fd, HIDIOCGRDESCSIZE, b"\0" * 4))[0]
        raw = bytearray(struct.pack("I", size) + b"\0" * 4096)
        fcntl.ioctl(fd, HIDIOCGRDESC, raw, True)
        return bytes(raw[4:4 + size])
    finally:
        os.close(fd)


class Tree:
    """The sysfs side: devices under a made-up PCI function."""

    def __init__(self, devices):
        # bNumInterfaces of each USB device: its interfaces in the bed, or what it says it has.
        self.interfaces = {}
        for dev in devices:
            named = {d.interface for d in devices if d.usb == dev.usb}
            self.interfaces[dev.usb] = max(self.interfaces.get(dev.usb, 0), len(named), dev.interfaces)
        self.fn = next(n for n in ("0000:00:1f.7", "0000:00:1e.7", "0000:00:1d.7")
                       if not os.path.exists(os.path.join(PCI, n)))
        self.fn_dir = os.path.join(PCI, self.fn)
        os.mkdir(self.fn_dir)
        write(self.fn_dir + "/uevent", "PCI_SLOT_NAME=%s\n" % self.fn)
        for d in ("/sys/bus/usb/devices", "/sys/bus/usb/drivers/usb", "/sys/bus/usb/drivers/usbhid",
                  "/sys/bus/hid/devices", "/sys/bus/hid/drivers/hid-generic"):
            os.makedirs(d, exist_ok=True)
        self.devnums = {}
        self.hid_seq = 0

    def device(self, path, subsystem, uevent, attrs, driver=None):
        os.makedirs(path, exist_ok=True)
        link("/sys/bus/" + subsystem if subsystem != "hidraw" else "/sys/class/hidraw", path + "/subsystem")
        if driver:
            link("/sys/bus/%s/drivers/%s" % (driver[0], driver[1]), path + "/driver")
        write(path + "/uevent", "".join("%s=%s\n" % kv for kv in uevent))
        for name, value in attrs.items():
            write(path + "/" + name, value, "wb" if isinstance(value, bytes) else "w")

    def usb_device(self, name, vid, pid, bcd, serial, product="Test device"):
        """The directory of USB device `name` (usbB for a root hub, B-P[.Q]), made on first use."""
        bus = int(name[3:]) if name.startswith("usb") else int(name.split("-")[0])
        if name.startswith("usb"):
            path, devpath = os.path.join(self.fn_dir, name), "0"
        else:
            devpath = name.split("-", 1)[1]
            parent = "usb%d" % bus if "." not in devpath else name.rsplit(".", 1)[0]
            path = os.path.join(self.usb_device(parent, 0x1d6b if parent.startswith("usb") else 0x05e3,
                                                0x0002 if parent.startswith("usb") else 0x0608, 0x0100, ""), name)
        if os.path.isdir(path):
            return path
        devnum = self.devnums[bus] = self.devnums.get(bus, 0) + 1
        attrs = {"idVendor": "%04x\n" % vid, "idProduct": "%04x\n" % pid, "bcdDevice": "%04x\n" % bcd,
                 "busnum": "%d\n" % bus, "devnum": "%d\n" % devnum, "devpath": devpath + "\n", "speed": "12\n",
                 "product": product + "\n", "manufacturer": "Veltrix test bed\n", "bDeviceClass": "00\n",
                 "bNumInterfaces": "%2d\n" % self.interfaces.get(name, 1)}
        if serial:
            attrs["serial"] = serial + "\n"
        self.device(path, "usb", [("DEVTYPE", "usb_device"), ("BUSNUM", "%03d" % bus), ("DEVNUM", "%03d" % devnum),
                                  ("PRODUCT", "%x/%x/%x" % (vid, pid, bcd))], attrs, ("usb", "usb"))
        link(path, "/sys/bus/usb/devices/" + name)
        return path

    def add(self, dev, descriptor):
        usb = self.usb_device(dev.usb, dev.vid, dev.pid, dev.bcd, dev.serial, dev.product)
        intf_name = "%s:1.%d" % (dev.usb, dev.interface)
        intf = os.path.join(usb, intf_name)
        if not os.path.isdir(intf):
            self.device(intf, "usb", [("DEVTYPE", "usb_interface"), ("INTERFACE", "3/0/0")],
                        {"bInterfaceNumber": "%02x\n" % dev.interface, "bInterfaceClass": "03\n",
                         "bAlternateSetting": " 0\n",
                         "modalias": "usb:v%04Xp%04Xd%04Xdc00dsc00dp00ic03isc00ip00in%02X\n"
                                     % (dev.vid, dev.pid, dev.bcd, dev.interface)}, ("usb", "usbhid"))
            link(intf, "/sys/bus/usb/devices/" + intf_name)
        self.hid_seq += 1
        hid_name = "0003:%04X:%04X.%04X" % (dev.vid, dev.pid, self.hid_seq)
        hid = os.path.join(intf, hid_name)
        self.device(hid, "hid", [("DRIVER", "hid-generic"), ("HID_ID", "0003:%08X:%08X" % (dev.vid, dev.pid)),
                                 ("HID_NAME", "Veltrix test bed device"),
                                 ("HID_PHYS", "usb-%s-%s/input%d" % (self.fn, dev.usb.split("-")[1], dev.interface)),
                                 ("HID_UNIQ", dev.serial),
                                 ("MODALIAS", "hid:b0003g0001v%08Xp%08X" % (dev.vid, dev.pid))],
                    {"report_descriptor": descriptor}, ("hid", "hid-generic"))
        link(hid, "/sys/bus/hid/devices/" + hid_name)
        node = "hidraw%d" % dev.node
        raw = os.path.join(hid, "hidraw", node)
        self.device(raw, "hidraw", [("MAJOR", str(HIDRAW_MAJOR)), ("MINOR", str(dev.node)), ("DEVNAME", node)],
                    {"dev": "%d:%d\n" % (HIDRAW_MAJOR, dev.node)})
        link(raw, "/sys/class/hidraw/" + node)
        link(raw, "/sys/dev/char/%d:%d" % (HIDRAW_MAJOR, dev.node))


def inside(work, server, devices, command, dev_links):
    run("mount", "-t", "tmpfs", "tmpfs", work)
    servers = []
    status = 1
    try:
        for dev in devices:
            mount = os.path.join(work, "fuse%d" % dev.node)
            os.mkdir(mount)
            proc = subprocess.Popen([server, "--mount", mount, "--vid", "%04x" % dev.vid, "--pid", "%04x" % dev.pid]
                                    + dev.args, stdout=subprocess.DEVNULL)
            servers.append((dev, proc, mount + "/hidraw"))
        for dev, proc, node in servers:
            for _ in range(100):
                if os.path.exists(node) or proc.poll() is not None:
                    break
                time.sleep(0.05)
            if not os.path.exists(node):
                print("hidbed: the server for hidraw%d did not start" % dev.node, file=sys.stderr)
                return 1

        overlay(PCI, os.path.join(work, "orig-pci"))
        overlay("/sys/bus", os.path.join(work, "orig-bus"), skip=("usb", "hid"))
        overlay("/sys/dev/char", os.path.join(work, "orig-char"))
        run("mount", "-t", "tmpfs", "-o", "mode=755", "tmpfs", "/sys/class/hidraw")
        overlay("/dev", os.path.join(work, "orig-dev"), skip=tuple("hidraw%d" % n for n in range(256)))
        tree = Tree(devices)
        for dev, proc, node in servers:
            tree.add(dev, descriptor_of(node))
            dev_node = "/dev/hidraw%d" % dev.node
            if dev_links:
                os.symlink(node, dev_node)
            else:
                open(dev_node, "w").close()
                run("mount", "--bind", node, dev_node)

        env = dict(os.environ, SYSTEMD_DEVICE_VERIFY_SYSFS="0")
        for dev, proc, node in servers:
            env["HIDBED_SERVER_%d" % dev.node] = str(proc.pid)
            env["HIDBED_FILE_%d" % dev.node] = node
        status = subprocess.call(command, env=env)
    finally:
        for _, proc, _ in servers:
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                proc.kill()
    return status


def main(argv):
    server, devices, command, work, dev_links = None, [], [], None, False
    i = 0
    while i < len(argv):
        if argv[i] == "--":
            command = argv[i + 1:]
            break
        if argv[i] == "--dev-links":
            dev_links = True
            i += 1
            continue
        if argv[i] in ("--server", "--device", "--inside") and i + 1 < len(argv):
            if argv[i] == "--server":
                server = argv[i + 1]
            elif argv[i] == "--device":
                devices.append(argv[i + 1])
            else:
                work = argv[i + 1]
            i += 2
            continue
        print("hidbed: unknown argument %s" % argv[i], file=sys.stderr)
        return 64
    if not server or not command:
        print(__doc__, file=sys.stderr)
        return 64
    if work is not None:
        return inside(work, server, [BedDevice(text) for text in devices], command, dev_links)

    problem = None
    if os.geteuid() != 0:
        problem = "needs root (FUSE mounts and a private mount namespace)"
    elif not os.path.exists("/dev/fuse"):
        problem = "no /dev/fuse"
    elif shutil.which("unshare") is None:
        problem = "no unshare"
    if problem:
        print("hidbed: %s; skipped" % problem, file=sys.stderr)
        return SKIP
    work = tempfile.mkdtemp(prefix="veltrix-hidbed-")
    try:
        args = ["unshare", "-m", "--propagation", "private", sys.executable, os.path.abspath(__file__),
                "--inside", work, "--server", server] + (["--dev-links"] if dev_links else [])
        for text in devices:
            args += ["--device", text]
        return subprocess.call(args + ["--"] + command)
    finally:
        os.rmdir(work)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
