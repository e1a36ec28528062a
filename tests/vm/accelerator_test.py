#!/usr/bin/env python3
"""The virtual-machine runner's choice of accelerator, with a stand-in for
QEMU: a KVM that never boots the guest (a paravirtual one, as on some of our
machines) must cost one short wait, then the guest runs under TCG and later
runs go straight there; a KVM that boots is kept; no KVM device, no try."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
RUNNER = os.path.join(HERE, "vm-run.py")

# Behaves as QEMU does towards the runner: the firmware's line on the serial
# console, then (unless this KVM cannot boot the kernel) the guest's init line,
# the command run and its status left in the results folder.
FAKE_QEMU = r'''#!/usr/bin/env python3
import os, subprocess, sys, time
args = sys.argv[1:]
if args == ["-version"]:
    print("QEMU emulator version 7.2.0 (stand-in)")
    sys.exit(0)
accel = args[args.index("-accel") + 1]
with open(os.environ["FAKE_QEMU_LOG"], "a") as log:
    log.write(accel + "\n")
console = args[args.index("-serial") + 1][len("file:"):]
results = args[args.index("-append") + 1].split("veltrix.results=")[1].split()[0]
with open(console, "w") as f:
    f.write("Booting from ROM..\n")
if accel == "kvm" and os.environ["FAKE_KVM"] == "hangs":
    time.sleep(600)
with open(console, "a") as f:
    f.write("vm: init started\n")
with open(os.path.join(results, "output"), "w") as out:
    status = subprocess.run(["sh", os.path.join(results, "command")], stdout=out, stderr=out).returncode
with open(os.path.join(results, "status"), "w") as f:
    f.write(f"{status}\n")
'''


class AcceleratorChoice(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        d = self.dir.name
        self.qemu = os.path.join(d, "qemu")
        with open(self.qemu, "w") as f:
            f.write(FAKE_QEMU)
        os.chmod(self.qemu, 0o755)
        self.kvm = os.path.join(d, "kvm")
        open(self.kvm, "w").close()
        self.kernel, self.initrd = os.path.join(d, "vmlinuz"), os.path.join(d, "initrd")
        for path in (self.kernel, self.initrd):
            with open(path, "w") as f:
                f.write("a guest\n")
        self.cache = os.path.join(d, "cache")
        self.log = os.path.join(d, "qemu.log")

    def tearDown(self):
        self.dir.cleanup()

    def run_guest(self, kvm_behaviour, kvm_device=None):
        open(self.log, "w").close()
        # A KVM that hangs is given 2 s; one that boots, all the time a
        # loaded machine may take to start the stand-in (it must never run out).
        proof = "2" if kvm_behaviour == "hangs" else "60"
        env = dict(os.environ, FAKE_QEMU_LOG=self.log, FAKE_KVM=kvm_behaviour)
        done = subprocess.run(
            [sys.executable, RUNNER, "--cache", self.cache, "--results", os.path.join(self.dir.name, "results"),
             "--qemu", self.qemu,
             "--kvm-device", kvm_device or self.kvm, "--guest", self.kernel, self.initrd,
             "--kvm-proof", proof, "--timeout", "120", "--", "sh", "-c", "echo the command ran; exit 3"],
            env=env, capture_output=True, text=True, timeout=300)
        with open(self.log) as f:
            accels = f.read().split()
        notes = [line for line in done.stderr.splitlines() if "guest ran" not in line]
        return done, accels, notes

    def verdict(self):
        with open(os.path.join(self.cache, "accelerator")) as f:
            return f.read().split("\n")[1]

    def test_a_kvm_that_never_boots_falls_back_to_tcg_once_and_is_remembered(self):
        done, accels, notes = self.run_guest("hangs")
        self.assertEqual((done.returncode, done.stdout), (3, "the command ran\n"), done.stderr)
        self.assertEqual(accels, ["kvm", "tcg"])
        self.assertEqual(len(notes), 1, notes)
        self.assertIn("KVM did not start the guest within 2 s", notes[0])
        self.assertIn("software emulation (TCG)", notes[0])
        self.assertEqual(self.verdict(), "tcg")

        done, accels, notes = self.run_guest("hangs")
        self.assertEqual((done.returncode, done.stdout), (3, "the command ran\n"), done.stderr)
        self.assertEqual(accels, ["tcg"])
        self.assertEqual(len(notes), 1, notes)
        self.assertIn("KVM was seen not to boot this guest", notes[0])

    def test_a_kvm_that_boots_is_used_remembered_and_still_proven(self):
        for _ in range(2):
            done, accels, notes = self.run_guest("boots")
            self.assertEqual((done.returncode, done.stdout), (3, "the command ran\n"), done.stderr)
            self.assertEqual((accels, notes), (["kvm"], []))
            self.assertEqual(self.verdict(), "kvm")
        # The same device stops booting this guest: the remembered verdict
        # does not spare the check, and one failed start does not undo it
        # for good; a second, with nothing proven since, does.
        done, accels, notes = self.run_guest("hangs")
        self.assertEqual((done.returncode, done.stdout, accels), (3, "the command ran\n", ["kvm", "tcg"]), done.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.cache, "accelerator")))
        done, accels, notes = self.run_guest("hangs")
        self.assertEqual((done.returncode, accels), (3, ["kvm", "tcg"]), done.stderr)
        self.assertEqual(self.verdict(), "tcg")

    def test_without_a_kvm_device_tcg_is_used_without_a_try(self):
        done, accels, notes = self.run_guest("boots", kvm_device=os.path.join(self.dir.name, "absent"))
        self.assertEqual((done.returncode, accels, notes), (3, ["tcg"], []), done.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.cache, "accelerator")))


if __name__ == "__main__":
    unittest.main()
