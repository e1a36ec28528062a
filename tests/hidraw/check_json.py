#!/usr/bin/env python3
"""Checks veltrix's --json documents from one bed run (hidraw_cases.sh): each
file must be one JSON document and nothing else, with the keys and values of
the two emulated receivers.

Usage: check_json.py WORK NODE_A NODE_B NAME_A
  WORK holds list.json, devices.json, status.json, clear.json, failed.json and
  statuses ("command status" lines); NODE_A and NODE_B are the receivers'
  hidraw nodes (hidrawK), NAME_A the product string of the first.
"""
import json
import sys


def main(work, node_a, node_b, name_a):
    problems = []

    def expect(what, got, want):
        if got != want:
            problems.append(f"{what}: {got!r} (want {want!r})")

    docs = {}
    for name in ("list", "devices", "status", "clear", "failed"):
        with open(f"{work}/{name}.json", encoding="utf-8") as f:
            docs[name] = json.load(f)  # fails on anything beside the one document
        expect(f"{name}: version", docs[name].get("version"), 1)
    statuses = dict(line.split() for line in open(f"{work}/statuses"))

    def receiver_record(what, record, node, name):
        expect(f"{what}: node", record.get("node"), "/dev/" + node)
        expect(f"{what}: path", f"#{node}&" in record.get("path", ""), True)
        for key, want in (("vid", 0x2541), ("pid", 0x2547), ("usage_page", 0xFF00), ("usage", 1),
                          ("input_report_length", 65), ("output_report_length", 65),
                          ("feature_report_length", 0)):
            expect(f"{what}: {key}", record.get(key), want)
        if name is not None:
            expect(f"{what}: name", record.get("name"), name)

    listed = docs["list"]
    expect("list: command", listed.get("command"), "list")
    expect("list: exit status", (listed.get("exit_status"), statuses["list"]), (0, "0"))
    expect("list: receivers", len(listed.get("receivers", [])), 2)
    for i, (node, name) in enumerate(((node_a, name_a), (node_b, None))):
        record = listed["receivers"][i]
        receiver_record(f"list[{i}]", record, node, name)
        expect(f"list[{i}]: nickname", record.get("nickname"), f"Nick_{i:02d}")

    devices = {d["node"]: d for d in docs["devices"].get("devices", [])}
    expect("devices: exit status", (docs["devices"].get("exit_status"), statuses["devices"]), (0, "0"))
    receiver_record("devices", devices.get("/dev/" + node_a, {}), node_a, name_a)

    status = docs["status"]
    expect("status: outcome", (status.get("outcome"), status.get("exit_status"), statuses["status"]),
           ("would_clear", 0, "0"))
    for i, record in enumerate(status.get("receivers", [])):
        expect(f"status[{i}]", (record.get("receiver"), record.get("mouse_answered"), record.get("outcome")),
               (True, False, "would_clear"))
        expect(f"status[{i}]: device information", record.get("device_information", "")[:2], "00")
    expect("status: receivers", len(status.get("receivers", [])), 2)

    clear = docs["clear"]
    expect("clear", (clear.get("command"), clear.get("outcome"), clear.get("exit_status"), statuses["clear"]),
           ("clear", "cleared", 0, "0"))
    expect("clear: text", (clear.get("text"), clear.get("success_mark")), ("清除接收器配对成功", "成功"))
    receiver_record("clear: device", clear.get("device") or {}, node_b, None)

    failed = docs["failed"]
    expect("failed", (failed.get("outcome"), failed.get("exit_status"), statuses["failed"]),
           ("no_receiver", 1, "1"))
    expect("failed: text", failed.get("text"), "没有找到Tavrin的设备")
    expect("failed: device", failed.get("device", "missing"), None)

    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
