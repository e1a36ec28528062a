#!/usr/bin/env python3
"""Runs one command on a real Linux kernel: a Debian kernel booted under QEMU
(KVM where it has been seen to boot this guest, software emulation otherwise)
with this machine's root file
system shared read-only, so every program and library of the host, the build
tree included, is there. The command runs as root in the host root; /tmp,
/run and /var/tmp are the guest's own, and the results folder is shared
writable. The guest is built once from Debian packages (the kernel that
linux-image-amd64 depends on, busybox-static) once per machine, outside the
clone (scripts/cache-dir vm), under a key of everything it is made from.

Usage: vm-run.py [--cache DIR] [--results DIR] [--share DIR]... [--timeout SECONDS]
                 [--env NAME]... -- COMMAND...

A readable /dev/kvm is no proof that KVM runs this guest: a paravirtual KVM
(kvm_pvm) boots only kernels built for it, and a stock kernel then prints
nothing, ever. So the first guest on a machine runs under KVM only until its
init says it has started; if that does not come within --kvm-proof seconds the
guest is stopped and run under TCG, with one line saying so. The verdict is
kept in the cache folder, so later runs on the machine choose at once.

--share DIR shares a host folder writable at its own place in the guest: what
the guest makes there (a Wine prefix, say) outlives it.

Prints the command's output (standard output and error together) and exits
with its status. A guest that does not finish in time is killed: exit 1, the
console log kept in the results folder. Exit 77 only where QEMU cannot run.
"""
import argparse
import ctypes
import fcntl
import glob
import gzip
import hashlib
import inspect
import os
import shlex
import shutil
import signal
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

# The first line the guest's init prints: the proof that the accelerator
# booted the kernel.
STARTED = "vm: init started"

INIT = r"""#!/bin/sh
export PATH=/bin
echo "@STARTED@"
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
""".replace("@STARTED@", STARTED)


def machine_cache(part):
    return subprocess.run(["sh", os.path.join(ROOT, "scripts", "cache-dir"), part],
                          capture_output=True, text=True, check=True).stdout.strip()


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


def installed_versions(packages):
    out = subprocess.run(["dpkg-query", "-W", "-f=${Package} ${Version}\n", *packages],
                         capture_output=True, text=True).stdout
    return sorted(out.splitlines())


def candidate_version(package):
    out = subprocess.run(["apt-cache", "show", "--no-all-versions", package], capture_output=True, text=True).stdout
    return next((line.split()[1] for line in out.splitlines() if line.startswith("Version: ")), "unknown")


def guest_key(package, version, tools):
    """What the guest is made from: the kernel package, the tools that make
    the image (busybox, kmod's depmod and modprobe, cpio) and how they are
    used here (the init, the modules, the code that builds it)."""
    recipe = "\n".join([package, version, *tools, INIT, " ".join(TOP_MODULES),
                         inspect.getsource(make_guest), inspect.getsource(unpack_module)])
    return hashlib.sha256(recipe.encode()).hexdigest()[:16]


def guest_files(cache):
    """The kernel package, and where the guest for today's inputs is kept."""
    package = kernel_package()
    key = guest_key(package, candidate_version(package), installed_versions(["busybox-static", "kmod", "cpio"]))
    guest = os.path.join(cache, f"{package}-{key}")
    return package, guest, os.path.join(guest, "vmlinuz"), os.path.join(guest, "initrd.gz")


def build_guest(cache):
    package, guest, kernel, initrd = guest_files(cache)
    if os.path.exists(kernel) and os.path.exists(initrd):
        return kernel, initrd
    # Guests made from earlier inputs, and what an interrupted making left,
    # are of no further use.
    for old in glob.glob(os.path.join(cache, "linux-image-*")) + glob.glob(os.path.join(cache, "tmp*")):
        shutil.rmtree(old, ignore_errors=True)
    log(f"building the guest from {package} (once per machine)")
    work = tempfile.mkdtemp(dir=cache)
    try:
        make_guest(work, package, guest, kernel, initrd)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return kernel, initrd


def make_guest(work, package, guest, kernel, initrd):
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


def hold(lock, kind, deadline, what):
    """Takes the lock (fcntl.LOCK_SH or LOCK_EX), waiting at most deadline
    seconds for other runs to let go of it."""
    end = time.monotonic() + deadline
    said = False
    while True:
        try:
            fcntl.flock(lock, kind | fcntl.LOCK_NB)
            return
        except BlockingIOError:
            if time.monotonic() > end:
                raise SystemExit(f"vm-run: another run held the guest's lock for {deadline} s; {what} gave up")
            if not said:
                log(f"waiting for another run on this machine to let go of the guest ({what})")
                said = True
            time.sleep(1)


def built_guest(cache, lock, deadline):
    """The guest for today's inputs, made first where there is none. Returns
    with a shared hold of the lock: the guest is used only under it, and made
    or removed only under an exclusive hold."""
    hold(lock, fcntl.LOCK_SH, deadline, "to use it")
    _package, _guest, kernel, initrd = guest_files(cache)
    if os.path.exists(kernel) and os.path.exists(initrd):
        return kernel, initrd
    fcntl.flock(lock, fcntl.LOCK_UN)
    hold(lock, fcntl.LOCK_EX, deadline, "to make it")
    try:
        build_guest(cache)
    finally:
        fcntl.flock(lock, fcntl.LOCK_UN)
    # Another run with other inputs may have taken its turn in between.
    return built_guest(cache, lock, deadline)


def accelerator_key(qemu, kernel):
    """What a verdict on KVM holds for: this host's kernel, this QEMU, this guest kernel."""
    version = subprocess.run([qemu, "-version"], capture_output=True, text=True).stdout.split("\n")[0]
    with open(kernel, "rb") as f:
        guest = hashlib.sha256(f.read()).hexdigest()[:16]
    return f"host {os.uname().release}; {version}; guest {guest}"


def cached_verdict(path, key):
    try:
        with open(path) as f:
            lines = f.read().split("\n")
    except OSError:
        return None
    return lines[1] if len(lines) > 1 and lines[0] == key and lines[1] in ("kvm", "tcg") else None


def keep_verdict(path, key, verdict):
    with open(path + ".new", "w") as f:
        f.write(f"{key}\n{verdict}\n")
    os.rename(path + ".new", path)


def end_with(runner):
    """For QEMU's process before it starts: killed when the runner dies, even
    by SIGKILL, which leaves no time to stop it."""
    def hook():
        pr_set_pdeathsig = 1
        ctypes.CDLL(None, use_errno=True).prctl(pr_set_pdeathsig, signal.SIGKILL)
        if os.getppid() != runner:  # the runner died before the hook was set
            os._exit(1)
    return hook


def run_guest(qemu, results, timeout, proof):
    """Runs QEMU to the end. With proof (seconds), stops it and returns
    "unproven" when the guest's init has not printed its first line by then;
    else returns "done" or "timeout"."""
    console = os.path.join(results, "console.log")
    started = time.monotonic()
    guest = subprocess.Popen(qemu, stdin=subprocess.DEVNULL, start_new_session=True, preexec_fn=end_with(os.getpid()))
    def has_started():
        try:
            with open(console, errors="replace") as f:
                return STARTED in f.read()
        except OSError:
            return False

    try:
        while proof is not None and not has_started():
            if guest.poll() is not None:
                return "unproven"  # QEMU refused the accelerator, or the guest died before its init
            if time.monotonic() - started >= proof:
                return "unproven"
            time.sleep(0.2)
        guest.wait(timeout=max(1, timeout - (time.monotonic() - started)))
        return "done"
    except subprocess.TimeoutExpired:
        return "timeout"
    finally:
        # Whatever ends the wait (the proof's time, the timeout, a signal to
        # this runner), no guest outlives it.
        if guest.poll() is None:
            guest.kill()
            guest.wait()


def main():
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--cache", default=machine_cache("vm"))
    parser.add_argument("--results", help="where the run's files go (default: a new folder in the clone's build/vm-runs)")
    parser.add_argument("--share", action="append", default=[], help="a host folder the guest may write")
    parser.add_argument("--timeout", type=int, default=900)
    parser.add_argument("--env", action="append", default=[], help="pass this variable on to the command")
    parser.add_argument("--kvm-proof", type=float, default=30,
                        help="seconds a guest under KVM has to print its first line before TCG is used")
    # Test equipment for the runner itself: another QEMU, KVM device or guest.
    parser.add_argument("--qemu", default=QEMU, help=argparse.SUPPRESS)
    parser.add_argument("--kvm-device", default="/dev/kvm", help=argparse.SUPPRESS)
    parser.add_argument("--guest", nargs=2, metavar=("KERNEL", "INITRD"), help=argparse.SUPPRESS)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")

    qemu_program = args.qemu
    if shutil.which(qemu_program) is None or subprocess.run([qemu_program, "-version"], capture_output=True).returncode != 0:
        log(f"{qemu_program} cannot run here: skipped")
        return 77
    os.makedirs(args.cache, exist_ok=True)
    # One run at a time makes (or removes) a guest: runs from several clones
    # share the machine's cache. The lock is held until this run's guest ends,
    # so no run with other inputs removes the image it boots.
    lock = open(os.path.join(args.cache, ".lock"), "w")
    if args.guest:
        kernel, initrd = args.guest
    else:
        kernel, initrd = built_guest(args.cache, lock, args.timeout)

    if not args.results:
        os.makedirs(os.path.join(ROOT, "build", "vm-runs"), exist_ok=True)
    results = os.path.abspath(args.results or tempfile.mkdtemp(prefix="run-", dir=os.path.join(ROOT, "build", "vm-runs")))
    os.makedirs(results, exist_ok=True)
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

    def qemu(accel):
        line = [qemu_program, "-accel", accel, "-m", "2048", "-smp", "2", "-display", "none", "-no-reboot",
                "-nic", "none", "-monitor", "none", "-serial", f"file:{results}/console.log",
                "-kernel", kernel, "-initrd", initrd,
                "-append", f"console=ttyS0 quiet panic=-1 veltrix.results={results}"
                + (f" veltrix.keep={keep}" if keep else "")
                + (f" veltrix.shares={','.join(shares)}" if shares else ""),
                "-virtfs", "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap",
                "-virtfs", f"local,path={results},mount_tag=results,security_model=none,multidevs=remap"]
        for n, d in enumerate(shares):
            line += ["-virtfs", f"local,path={d},mount_tag=share{n},security_model=none,multidevs=remap"]
        return line

    def clear_results():
        for name in ("output", "status", "console.log"):
            if os.path.exists(os.path.join(results, name)):
                os.remove(os.path.join(results, name))

    verdict_file = os.path.join(args.cache, "accelerator")
    accel = "tcg"
    proof = None
    accel_was_proven = False
    if os.access(args.kvm_device, os.R_OK | os.W_OK):
        key = accelerator_key(qemu_program, kernel)
        accel = cached_verdict(verdict_file, key)
        if accel == "tcg":
            log(f"software emulation (TCG): KVM was seen not to boot this guest on this machine ({verdict_file})")
        else:
            # KVM that booted once is still proven at every start: the same
            # device can stop booting this guest without any key changing.
            accel_was_proven = accel == "kvm"
            accel, proof = "kvm", args.kvm_proof

    started = time.monotonic()
    clear_results()
    outcome = run_guest(qemu(accel), results, args.timeout, proof)
    if outcome == "unproven" and accel_was_proven:
        # One start that failed does not undo a proof: TCG for this run, and
        # the next one tries KVM as a machine's first run does.
        log(f"KVM, which booted this guest before, did not start it within {args.kvm_proof:g} s: software "
            f"emulation (TCG) for this run; the next one tries KVM again")
        os.remove(verdict_file)
        clear_results()
        outcome = run_guest(qemu("tcg"), results, args.timeout, None)
    elif outcome == "unproven":
        log(f"KVM did not start the guest within {args.kvm_proof:g} s ({args.kvm_device} is there but cannot boot "
            f"this kernel, a paravirtual KVM for one): running it under software emulation (TCG) instead; "
            f"the verdict is kept in {verdict_file}")
        keep_verdict(verdict_file, key, "tcg")
        clear_results()
        outcome = run_guest(qemu("tcg"), results, args.timeout, None)
    elif proof is not None:
        keep_verdict(verdict_file, key, "kvm")
    if outcome == "timeout":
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


def stop_on_signal(number, _frame):
    raise SystemExit(128 + number)


if __name__ == "__main__":
    # A runner stopped by a timeout or a signal unwinds, so its guest is killed.
    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(number, stop_on_signal)
    sys.exit(main())
