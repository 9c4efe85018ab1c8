#!/usr/bin/env python3
"""The whole job pinned to one processor (taskset -c 0, as in a container of one CPU), as a
ratio to `wc -l` pinned the same way on the same file: on the 1 GiB benchmark file, which would
load in parallel parts, and on a 60 MB file of its first games, which loads on one thread.
Pinned, the large file must cost no more per byte than the small one.

    bench/pinned_job.py QUORVANE_BINARY BENCH_FILE
"""
import os
import subprocess
import sys
import tempfile
import time


def best_of(command, runs=5):
    best = None
    for _ in range(runs):
        started = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - started
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    program, large = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        small = os.path.join(work, "first-60MB.pgn")
        with open(large, "rb") as source:
            data = source.read(60_000_000)
        with open(small, "wb") as target:
            target.write(data[: data.rfind(b"\n[Event ") + 1])
        output = os.path.join(work, "out.pgn")
        for path in (large, small):
            with open(path, "rb") as warm:
                while warm.read(1 << 24):
                    pass
            lines = best_of(["taskset", "-c", "0", "wc", "-l", path])
            job = best_of(["taskset", "-c", "0", program, path, "1000", output])
            print(f"{os.path.basename(path):32} {os.path.getsize(path) // 1_000_000:6} MB  "
                  f"wc -l {lines:.3f} s  job {job:.3f} s  job / wc -l {job / lines:.2f}")


if __name__ == "__main__":
    main()
