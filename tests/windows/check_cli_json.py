#!/usr/bin/env python3
"""Checks veltrix-cli's --json documents from one bed under Wine (cli_cases.sh):
each file one JSON document and nothing else, with the keys of the Linux
program's documents and the values of the emulated devices.

Usage: check_cli_json.py DIR
  DIR holds devices.json, list.json, status.json (the receiver 2541:2548,
  whose mouse is on) and mouse.json (its clear).
"""
import json
import sys

MOUSE_ON = "请关闭配对鼠标,否则配对清除不掉"
RECORD_KEYS = {"path", "node", "name", "vid", "pid", "usage_page", "usage", "input_report_length",
               "output_report_length", "feature_report_length"}


def main(work):
    problems = []

    def expect(what, got, want):
        if got != want:
            problems.append(f"{what}: {got!r} (want {want!r})")

    docs = {}
    for name in ("devices", "list", "status", "mouse"):
        with open(f"{work}/{name}.json", encoding="utf-8") as f:
            docs[name] = json.load(f)  # fails on anything beside the one document
        expect(f"{name}: version", docs[name].get("version"), 1)

    def receiver(what, record, pid):
        expect(f"{what}: keys", RECORD_KEYS - set(record), set())
        expect(f"{what}: path", f"vid_2541&pid_{pid:04x}" in record.get("path", "").lower(), True)
        for key, want in (("vid", 0x2541), ("pid", pid), ("usage_page", 0xFF00), ("usage", 1),
                          ("input_report_length", 65), ("output_report_length", 65), ("node", None)):
            expect(f"{what}: {key}", record.get(key), want)

    devices = docs["devices"]
    expect("devices: command", devices.get("command"), "devices")
    expect("devices: exit_status", devices.get("exit_status"), 0)
    by_pid = {(d.get("vid"), d.get("pid")): d for d in devices.get("devices", [])}
    for pid in (0x2547, 0x2548, 0x2549, 0x254A):
        if (0x2541, pid) in by_pid:
            receiver(f"devices: {pid:04x}", by_pid[(0x2541, pid)], pid)
        else:
            problems.append(f"devices: no 2541:{pid:04x} in {sorted(by_pid)}")
    expect("devices: the foreign mouse", (0x046D, 0xC077) in by_pid, True)

    listed = docs["list"]
    expect("list: command", listed.get("command"), "list")
    expect("list: exit_status", listed.get("exit_status"), 0)
    receivers = listed.get("receivers", [])
    expect("list: receivers", len(receivers), 1)
    if receivers:
        receiver("list", receivers[0], 0x2547)
        expect("list: nickname", receivers[0].get("nickname"), "Nick_00")

    status = docs["status"]
    expect("status: command", status.get("command"), "status")
    for key, want in (("outcome", "mouse_on"), ("exit_status", 4), ("text", MOUSE_ON)):
        expect(f"status: {key}", status.get(key), want)
    looked = status.get("receivers", [])
    expect("status: receivers", len(looked), 1)
    if looked:
        receiver("status", looked[0], 0x2548)
        for key, want in (("receiver", True), ("mouse_answered", True), ("outcome", "mouse_on"), ("exit_status", 4)):
            expect(f"status: receiver's {key}", looked[0].get(key), want)
        expect("status: device information", len(looked[0].get("device_information") or ""), 26)

    clear = docs["mouse"]
    for key, want in (("command", "clear"), ("outcome", "mouse_on"), ("exit_status", 4), ("text", MOUSE_ON)):
        expect(f"clear: {key}", clear.get(key), want)
    expect("clear: no success mark", "success_mark" in clear, False)
    receiver("clear: device", clear.get("device") or {}, 0x2548)

    if problems:
        print("; ".join(problems))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
