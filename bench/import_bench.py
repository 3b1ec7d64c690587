#!/usr/bin/python3
"""Whole-process timings of vnr-card import beside vobject's parse of the same
file. Figures, not a test.

Usage: bench/import_bench.py [BUILD_DIR] [RUNS]   (defaults: build, 3)

Writes vCard 3.0 files of 1,000, 10,000 and 100,000 cards as a phone's
export has them (name, company, title, two numbers, e-mail, a link written
with \\:, an address, a note with an escape), then, for each size:
  - vnr-card import into a fresh device: wall time and the process's peak
    resident memory, the median of RUNS runs. The peak is the one GNU time
    (/usr/bin/time, Debian's time) reports for the import it starts: the
    resource usage this process could read itself would carry this
    process's own high-water mark (the parsed files) into the child's exec;
  - vobject (Debian's /usr/bin/python3): readComponents over the whole
    file, every card's every property read, in this process, the median of
    RUNS runs (the 100,000-card file once: it takes minutes).
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import vobject


def card(i):
    return (
        "BEGIN:VCARD\r\nVERSION:3.0\r\n"
        f"N:Lee{i};Ann{i};;;\r\nFN:Ann{i} Lee{i}\r\n"
        f"ORG:Company {i};Sales\r\nTITLE:Engineer\r\n"
        f"TEL;TYPE=WORK,VOICE:+1 555 {i:07d}\r\nTEL;TYPE=CELL:+1 555 {i + 1:07d}\r\n"
        f"EMAIL;TYPE=INTERNET:ann{i}@example.com\r\nURL:http\\://example.com/{i}\r\n"
        f"ADR;TYPE=WORK:;;{i} Main St;Springfield;IL;62701;USA\r\n"
        f"NOTE:Met at the fair\\, table {i}\r\n"
        "END:VCARD\r\n"
    )


def import_once(binary, file, work):
    device = os.path.join(work, "device")
    shutil.rmtree(device, ignore_errors=True)
    peak_file = os.path.join(work, "peak")
    start = time.perf_counter()
    status = subprocess.call(
        ["/usr/bin/time", "-f", "%M", "-o", peak_file, binary, "--device", device, "import", file],
        stdout=subprocess.DEVNULL)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"vnr-card import of {file} failed: status {status}")
    with open(peak_file) as f:
        return wall, int(f.read().split()[-1]) / 1024.0  # KiB to MiB


def vobject_once(text):
    start = time.perf_counter()
    count = 0
    for component in vobject.readComponents(text):
        for child in component.getChildren():
            child.value
        count += 1
    return time.perf_counter() - start, count


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    binary = os.path.join(build, "bin", "vnr-card")
    work = tempfile.mkdtemp(prefix="import-bench-")
    try:
        with open("/proc/loadavg") as f:
            print("load average at the start:", f.read().split()[0])
        for size in (1000, 10000, 100000):
            file = os.path.join(work, f"{size}.vcf")
            text = "".join(card(i) for i in range(size))
            with open(file, "w", newline="") as f:
                f.write(text)
            imports = [import_once(binary, file, work) for _ in range(runs)]
            wall = statistics.median(w for w, _ in imports)
            peak = max(m for _, m in imports)
            line = f"{size:>7} cards: vnr-card import {wall:.3f} s, peak {peak:.0f} MiB"
            parses = [vobject_once(text) for _ in range(1 if size > 10000 else runs)]
            if parses[0][1] != size:
                sys.exit(f"vobject read {parses[0][1]} cards of {size}")
            parse = statistics.median(p for p, _ in parses)
            line += f"; vobject parse {parse:.3f} s; import / parse {wall / parse:.2f}"
            print(line, flush=True)
        with open("/proc/loadavg") as f:
            print("load average at the end:", f.read().split()[0])
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
