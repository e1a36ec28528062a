#!/usr/bin/env python3
"""Runs one command on a real Linux kernel: a Debian kernel booted under QEMU
(software emulation when there is no /dev/kvm) with this machine's root file
system shared read-only, so every program and library of the host, the build
tree included, is there. The command runs as root in the host root; /tmp,
/run and /var/tmp are the guest's own, and the results folder is shared
writable. The guest is built once from Debian packages (the kernel that
linux-image-amd64 depends on, busybox-static) and cached.

Usage: vm-run.py [--cache DIR] [--results DIR] [--share DIR]... [--timeout SECONDS]
                 [--env NAME]... -- COMMAND...

--share DIR shares a host folder writable at its own place in the guest: what
the guest makes there (a Wine prefix, say) outlives it.

Prints the command's output (standard output and error together) and exits
with its status. A guest that does not finish in time is killed: exit 1, the
console log kept in the results folder. Exit 77 only where QEMU cannot run.
"""
import argparse
import glob
import gzip
import hashlib
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
QEMU = "qemu-system-x86_64"
BUSYBOX = "/bin/busybox"

# What the guest needs beyond the built-in parts: the USB core, HID over USB
# and the vhci-hcd host controller for USB/IP, uhid, and the virtio 9p file
# system that shares the host's root and the results folder. hid-plantronics:
# hid-generic leaves the devices of vendors with a driver of their own to that
# driver (udev would load it); the tests present a recorded Plantronics headset.
TOP_MODULES = ["usbhid", "hid-generic", "hid-plantronics", "vhci-hcd", "uhid", "9p", "9pnet_virtio", "virtio_pci"]

INIT = r"""#!/bin/sh
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
while read -r module; do insmod "/modules/$module" || echo "vm: insmod $module failed"; done < /modules/order
results=$(sed -n 's/.*veltrix.results=\([^ ]*\).*/\1/p' /proc/cmdline)
keep=$(sed -n 's/.*veltrix.keep=\([^ ]*\).*/\1/p' /proc/cmdline)
mkdir -p /newroot /keep
# The host's root is read through the page cache: nothing changes it while
# the guest runs, and without a cache a read returns at most one 9p message
# (256 KiB), which programs that read a file in one call (Wine, loading a
# program image's sections) take for the whole.
mount -t 9p -o trans=virtio,version=9p2000.L,ro,msize=262144,cache=loose hostroot /newroot || echo "vm: no host root"
# The guest's own /tmp, /run and /var/tmp; a project that lies in one of them
# stays visible where it is.
[ -z "$keep" ] || mount -o bind "/newroot$keep" /keep
for dir in tmp run var/tmp; do mount -t tmpfs -o mode=1777 tmpfs "/newroot/$dir"; done
if [ -n "$keep" ]; then mkdir -p "/newroot$keep" && mount -o bind /keep "/newroot$keep"; fi
mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 results "/newroot$results" || echo "vm: no results folder"
n=0
for share in $(sed -n 's/.*veltrix.shares=\([^ ]*\).*/\1/p' /proc/cmdline | tr , ' '); do
  mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 "share$n" "/newroot$share" || echo "vm: no share $share"
  n=$((n + 1))
done
mount -t proc proc /newroot/proc
mount -t sysfs sysfs /newroot/sys
mount -t devtmpfs devtmpfs /newroot/dev
mkdir -p /newroot/dev/pts /newroot/dev/shm
mount -t devpts -o newinstance,ptmxmode=0666 devpts /newroot/dev/pts
mount -t tmpfs -o mode=1777 tmpfs /newroot/dev/shm
echo "vm: running the command"
chroot /newroot /bin/sh "$results/command" > "/newroot$results/output" 2>&1
echo $? > "/newroot$results/status"
sync
echo "vm: done"
poweroff -f
"""


def log(text):
    print(f"vm-run: {text}", file=sys.stderr, flush=True)


def kernel_package():
    out = subprocess.run(["apt-cache", "depends", "linux-image-amd64"], capture_output=True, text=True).stdout
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("Depends: linux-image-"):
            return line.split()[1]
    raise SystemExit("vm-run: apt-cache names no kernel package for linux-image-amd64 (apt-get update?)")


def unpack_module(source, target):
    """Copies a module, uncompressed (busybox's insmod takes plain .ko files)."""
    if source.endswith(".xz"):
        subprocess.run(f"xz -dc {shlex.quote(source)} > {shlex.quote(target)}", shell=True, check=True)
    elif source.endswith(".zst"):
        subprocess.run(["zstd", "-qdf", source, "-o", target], check=True)
    else:
        shutil.copyfile(source, target)


def build_guest(cache):
    package = kernel_package()
    # A guest made with another init or other modules is made anew.
    recipe = hashlib.sha256((INIT + " ".join(TOP_MODULES)).encode()).hexdigest()[:12]
    guest = os.path.join(cache, f"{package}-{recipe}")
    kernel, initrd = os.path.join(guest, "vmlinuz"), os.path.join(guest, "initrd.gz")
    if os.path.exists(kernel) and os.path.exists(initrd):
        return kernel, initrd
    log(f"building the guest from {package} (once per machine)")
    work = tempfile.mkdtemp(dir=cache)
    os.chmod(work, 0o755)  # apt's download user must be able to write there
    if subprocess.run(["apt-get", "download", "-q", package], cwd=work).returncode != 0:
        # Package lists older than the mirror name a kernel it no longer has.
        subprocess.run(["apt-get", "update", "-qq"], check=True)
        package = kernel_package()
        subprocess.run(["apt-get", "download", "-q", package], cwd=work, check=True)
    deb = glob.glob(os.path.join(work, "*.deb"))[0]
    tree = os.path.join(work, "tree")
    subprocess.run(["dpkg-deb", "-x", deb, tree], check=True)
    version = os.listdir(os.path.join(tree, "lib", "modules"))[0]
    subprocess.run(["depmod", "-b", tree, version], check=True)
    modules = []
    for top in TOP_MODULES:
        shown = subprocess.run(["modprobe", "-d", tree, "-S", version, "--show-depends", top],
                               capture_output=True, text=True, check=True).stdout
        for line in shown.splitlines():
            words = line.split()
            if words and words[0] == "insmod" and words[1] not in modules:
                modules.append(words[1])

    image = os.path.join(work, "initramfs")
    for d in ("bin", "proc", "sys", "dev", "modules", "newroot"):
        os.makedirs(os.path.join(image, d))
    shutil.copyfile(BUSYBOX, os.path.join(image, "bin", "busybox"))
    os.chmod(os.path.join(image, "bin", "busybox"), 0o755)
    applets = subprocess.run([BUSYBOX, "--list"], capture_output=True, text=True, check=True).stdout.split()
    for applet in applets:
        if applet != "busybox":
            os.symlink("busybox", os.path.join(image, "bin", applet))
    order = []
    for path in modules:
        name = os.path.basename(path).split(".ko")[0] + ".ko"
        unpack_module(path, os.path.join(image, "modules", name))
        order.append(name)
    with open(os.path.join(image, "modules", "order"), "w") as f:
        f.write("\n".join(order) + "\n")
    with open(os.path.join(image, "init"), "w") as f:
        f.write(INIT)
    os.chmod(os.path.join(image, "init"), 0o755)
    files = subprocess.run("find . | LC_ALL=C sort", shell=True, cwd=image, capture_output=True, check=True).stdout
    archive = subprocess.run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=image, input=files,
                             capture_output=True, check=True).stdout
    os.makedirs(guest, exist_ok=True)
    with gzip.open(initrd + ".new", "wb", compresslevel=1) as f:
        f.write(archive)
    shutil.copyfile(glob.glob(os.path.join(tree, "boot", "vmlinuz-*"))[0], kernel + ".new")
    os.rename(kernel + ".new", kernel)
    os.rename(initrd + ".new", initrd)
    shutil.rmtree(work)
    return kernel, initrd


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--cache", default=os.path.join(ROOT, "build", "vm"))
    parser.add_argument("--results")
    parser.add_argument("--share", action="append", default=[], help="a host folder the guest may write")
    parser.add_argument("--timeout", type=int, default=900)
    parser.add_argument("--env", action="append", default=[], help="pass this variable on to the command")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")

    if shutil.which(QEMU) is None or subprocess.run([QEMU, "-version"], capture_output=True).returncode != 0:
        log(f"{QEMU} cannot run here: skipped")
        return 77
    os.makedirs(args.cache, exist_ok=True)
    kernel, initrd = build_guest(args.cache)

    results = os.path.abspath(args.results or tempfile.mkdtemp(prefix="run-", dir=args.cache))
    os.makedirs(results, exist_ok=True)
    for name in ("output", "status", "console.log"):
        if os.path.exists(os.path.join(results, name)):
            os.remove(os.path.join(results, name))
    env = "".join(f"export {n}={shlex.quote(os.environ[n])}\n" for n in args.env if n in os.environ)
    with open(os.path.join(results, "command"), "w") as f:
        f.write("export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8\n")
        f.write(env)
        f.write(f"cd {shlex.quote(os.getcwd())} || exit 125\n")
        f.write(" ".join(shlex.quote(c) for c in command) + "\n")

    # A project under a folder the guest makes its own (/tmp, /run, /var/tmp)
    # is bound back in at its place.
    keep = ""
    for private in ("/tmp", "/run", "/var/tmp"):
        if ROOT.startswith(private + "/"):
            keep = private + "/" + ROOT[len(private) + 1:].split("/")[0]
    shares = [os.path.abspath(d) for d in args.share]
    for d in shares:
        if "," in d or " " in d:
            parser.error(f"--share {d}: a folder with a comma or a space cannot be named to the guest")
        os.makedirs(d, exist_ok=True)
    accel = ["-accel", "kvm"] if os.access("/dev/kvm", os.R_OK | os.W_OK) else ["-accel", "tcg"]
    qemu = [QEMU, *accel, "-m", "2048", "-smp", "2", "-display", "none", "-no-reboot", "-nic", "none",
            "-monitor", "none", "-serial", f"file:{results}/console.log",
            "-kernel", kernel, "-initrd", initrd,
            "-append", f"console=ttyS0 quiet panic=-1 veltrix.results={results}" + (f" veltrix.keep={keep}" if keep else "")
            + (f" veltrix.shares={','.join(shares)}" if shares else ""),
            "-virtfs", "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap",
            "-virtfs", f"local,path={results},mount_tag=results,security_model=none,multidevs=remap"]
    for n, d in enumerate(shares):
        qemu += ["-virtfs", f"local,path={d},mount_tag=share{n},security_model=none,multidevs=remap"]
    started = time.monotonic()
    try:
        subprocess.run(qemu, stdin=subprocess.DEVNULL, timeout=args.timeout, check=False)
    except subprocess.TimeoutExpired:
        log(f"the guest did not finish within {args.timeout} s and was stopped; console log: {results}/console.log")
        output = os.path.join(results, "output")
        if os.path.exists(output):
            sys.stdout.write(open(output, errors="replace").read())
        return 1
    log(f"guest ran {time.monotonic() - started:.0f} s")
    output = os.path.join(results, "output")
    if os.path.exists(output):
        sys.stdout.write(open(output, errors="replace").read())
        sys.stdout.flush()
    try:
        status = int(open(os.path.join(results, "status")).read().strip())
    except (OSError, ValueError):
        log(f"the guest ended without a status; console log: {results}/console.log")
        sys.stderr.write(open(os.path.join(results, "console.log"), errors="replace").read()[-4000:])
        return 1
    if status == 0 and not args.results:
        shutil.rmtree(results)  # a folder of our own, of no further use
    return status


if __name__ == "__main__":
    sys.exit(main())
