#!/usr/bin/env python3
"""The keys of what a machine keeps between runs (the guest's kernel and
initramfs, the Wine prefixes): changing any one input gives another key, so
the artefact is made anew; the same inputs give the same key, so it is reused."""
import os
import subprocess
import tempfile
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_COMMON = os.path.join(HERE, "..", "windows", "wine-common.sh")

# The runner is a program (its name has a dash), loaded here as a module of
# its own so its key can be asked for and its recipe changed.
RUNNER = os.path.join(HERE, "vm-run.py")
vm_run = types.ModuleType("vm_run")
vm_run.__file__ = RUNNER
with open(RUNNER) as source:
    exec(compile(source.read(), RUNNER, "exec"), vm_run.__dict__)


class GuestKey(unittest.TestCase):
    def test_every_input_moves_the_key(self):
        base = ("linux-image-6.1.0-40-amd64", "6.1.153-1", ["busybox-static 1:1.35.0-4+b3", "cpio 2.13", "kmod 30+20221128-1"])
        key = vm_run.guest_key(*base)
        self.assertEqual(key, vm_run.guest_key(*base))
        variants = {
            "kernel package": ("linux-image-6.1.0-41-amd64", base[1], base[2]),
            "its version": (base[0], "6.1.153-2", base[2]),
            "a tool's version": (base[0], base[1], ["busybox-static 1:1.36.1-1", *base[2][1:]]),
        }
        for what, inputs in variants.items():
            self.assertNotEqual(vm_run.guest_key(*inputs), key, what)
        for name, value in (("INIT", vm_run.INIT + "echo more\n"), ("TOP_MODULES", vm_run.TOP_MODULES + ["overlay"])):
            saved = getattr(vm_run, name)
            setattr(vm_run, name, value)
            try:
                self.assertNotEqual(vm_run.guest_key(*base), key, name)
            finally:
                setattr(vm_run, name, saved)


def prefix_key(name="x86_64", setups="read_hidraw", before="", wine_version="8.0~repack-4"):
    """prefix_key as the runners call it, with a stand-in dpkg-query that
    reports the given Wine version."""
    with tempfile.TemporaryDirectory() as bin_dir:
        fake = os.path.join(bin_dir, "dpkg-query")
        with open(fake, "w") as f:
            f.write(f"#!/bin/sh\necho 'ii  wine64:amd64 {wine_version}'\necho 'ii  libwine:amd64 {wine_version}'\n")
        os.chmod(fake, 0o755)
        script = f"work=/nonexistent; source '{WINE_COMMON}'; {before}\nprefix_key {name} {setups}"
        env = dict(os.environ, PATH=f"{bin_dir}:{os.environ['PATH']}", LANG="zh_CN.UTF-8")
        return subprocess.run(["bash", "-c", script], env=env, capture_output=True, text=True, check=True).stdout.strip()


class WinePrefixKey(unittest.TestCase):
    def test_every_input_moves_the_key(self):
        key = prefix_key()
        self.assertRegex(key, "^[0-9a-f]{16}$")
        self.assertEqual(prefix_key(), key)
        variants = {
            "where it is made": prefix_key(name="i686-guest"),
            "the setups": prefix_key(setups="read_hidraw without_udevd"),
            "a setup's settings": prefix_key(
                before="read_hidraw() { setting 'HKEY_LOCAL_MACHINE\\\\X' '\"Enable SDL\"=dword:00000001'; }"),
            "how a prefix is made": prefix_key(before="eval \"$(declare -f create_prefix | sed 's/wineboot -i/wineboot -u/')\""),
            "the language": prefix_key(before="export LANG=en_US.UTF-8"),
            "the locale Wine reads first": prefix_key(before="export LC_ALL=en_US.UTF-8"),
            "the Wine packages": prefix_key(wine_version="8.0~repack-5"),
        }
        for what, other in variants.items():
            self.assertRegex(other, "^[0-9a-f]{16}$", what)
            self.assertNotEqual(other, key, what)


if __name__ == "__main__":
    unittest.main()
