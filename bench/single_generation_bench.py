#!/usr/bin/env python3
"""Fifteen single-picture generation calls at once (what the page's batch
screen keeps in flight) against the stand-ins answering after L ms: the wall
time should stay near L, not 15 L, since no lock is held during a request.

    bench/single_generation_bench.py [BUILD_DIR] [--latency-ms L ...]
"""
import argparse
import os
import sys
import tempfile
import time

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "generation"))

from fake_services import FakeServices  # noqa: E402
from generation_session import Session  # noqa: E402

CALLS = 15


def one_round(session, pictures):
    start = time.monotonic()
    for picture in pictures:
        session.send("get_normal_keywords", filePath=picture, enorcn=0, preinput="")
    replies = [session.next_reply() for _ in pictures]
    elapsed = time.monotonic() - start
    failed = [r for r in replies if not r.get("ok") or r["value"].get("writefile") != "success"]
    if failed:
        raise RuntimeError("a call failed: %r" % failed[0])
    return elapsed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--latency-ms", type=int, nargs="*", default=[0, 500, 2000])
    parser.add_argument("--rounds", type=int, default=3)
    options = parser.parse_args()
    runner = os.path.join(options.build, "command-runner")
    with tempfile.TemporaryDirectory(prefix="single_generation_bench_") as folder:
        pictures = []
        for i in range(CALLS):
            path = os.path.join(folder, "p%02d.jpg" % i)
            Image.new("RGB", (1200, 800), (i * 10, 80, 160)).save(path, "JPEG")
            pictures.append(path)
        print("%d concurrent calls; wall time per round (best of %d)" % (CALLS, options.rounds))
        for latency in options.latency_ms:
            with FakeServices(os.path.join(options.build, "fake-services"), "--latency-ms", str(latency)) as services:
                with Session(runner, services) as session:
                    session.sign_in()
                    session.call("get_iptc", filePaths=pictures)
                    best = min(one_round(session, pictures) for _ in range(options.rounds))
                    peak = services.stats()["generation_peak_in_flight"]
            print("L = %5d ms: %7.0f ms  (%.2f L, peak in flight %d)"
                  % (latency, best * 1000, best * 1000 / latency if latency else float("nan"), peak))


if __name__ == "__main__":
    main()
