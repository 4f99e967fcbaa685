#!/usr/bin/python3
# The xmltodict baseline for processing_xml_json_bench: parses each result document written by
# that program and dumps it as compact JSON, timing the best of three runs; the peak resident
# memory of one conversion is measured in a fresh child process (VmHWM before and after).
# Usage: /usr/bin/python3 xmltodict_bench.py [folder]   (default /tmp)
import json
import os
import subprocess
import sys
import time

import xmltodict


def convert(path):
    with open(path, "rb") as f:
        return json.dumps(xmltodict.parse(f.read()), separators=(",", ":"))


def peak_mb():
    # VmHWM starts afresh at exec, unlike ru_maxrss, which keeps the launching process's peak.
    for line in open("/proc/self/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) / 1024.0
    return -1.0


if len(sys.argv) > 2 and sys.argv[1] == "--once":
    before = peak_mb()
    convert(sys.argv[2])
    after = peak_mb()
    print("%.0f MB, %.0f MB over the idle interpreter" % (after, after - before))
    sys.exit(0)

folder = sys.argv[1] if len(sys.argv) > 1 else "/tmp"
for megabytes in (10, 50):
    path = os.path.join(folder, "paravon-result-%dMB.xml" % megabytes)
    times = []
    for _ in range(3):
        t0 = time.perf_counter()
        convert(path)
        times.append(time.perf_counter() - t0)
    peak = subprocess.run([sys.executable, __file__, "--once", path], capture_output=True, text=True).stdout.strip()
    print("xmltodict %dMB: %.0f ms (best of 3), peak RSS %s" % (megabytes, min(times) * 1000, peak))
