#!/usr/bin/env python3
"""Runs the benchmarks with interleaved repetitions and prints each pair's
ratio (ours / reference: OpenSSL's EVP, or the parser's floor) as the median
of the per-repetition ratios with their spread, and the CPU time of the
whole-stack benchmarks.

Usage: run-bench.py BENCH_BINARY [REPETITIONS]
"""
import json
import statistics
import subprocess
import sys

PAIRS = [
    ("SM4-CBC decrypt 2048 B", "BM_Sm4CbcDecrypt2048_Ours", "BM_Sm4CbcDecrypt2048_OpenSSL"),
    ("SM4-CBC encrypt 2048 B", "BM_Sm4CbcEncrypt2048_Ours", "BM_Sm4CbcEncrypt2048_OpenSSL"),
    ("SM4 one 32-byte PDU, key expanded", "BM_Sm4DecryptPdu32_Ours", "BM_Sm4DecryptPdu32_OpenSSL"),
    ("frame parser 2048 B / memcpy + check", "BM_FrameParser2048_In64ByteReports", "BM_FrameFloor2048_MemcpyAndCheck"),
]
SINGLE = ["BM_ChipCommand_SimulatedBus", "BM_ChipCommand_EmulatorLinkPort", "BM_ClearPairing_SimulatedBus"]


def main(binary, repetitions):
    out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_repetitions=%d" % repetitions,
                          "--benchmark_enable_random_interleaving=true", "--benchmark_min_time=0.1"],
                         check=True, capture_output=True, text=True).stdout
    runs = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            runs.setdefault(b["run_name"], []).append(b["cpu_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]])
    for label, ours, reference in PAIRS:
        ratios = [a / b for a, b in zip(runs[ours], runs[reference])]
        print("%-40s ratio %.2f (%.2f..%.2f over %d runs)  ours %.0f ns, reference %.0f ns" % (
            label, statistics.median(ratios), min(ratios), max(ratios), len(ratios),
            statistics.median(runs[ours]), statistics.median(runs[reference])))
    for name in SINGLE:
        times = runs[name]
        print("%-40s %.2f us (%.2f..%.2f)" % (name[3:], statistics.median(times) / 1e3, min(times) / 1e3,
                                              max(times) / 1e3))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 9)
