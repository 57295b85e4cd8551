#!/usr/bin/python3
"""batch_process_keywords on N pictures against the stand-ins answering
after L ms. Prints the wall time beside the model N/100 x L + N x E (E, the
per-picture cost that does not overlap, taken from the L = 0 run), the peak
number of requests in flight at the stand-in, the runner's peak memory beside
its memory before the batch (the goal: at most 150 MB for 200 pictures at
200 ms) and how long a list page takes to answer while the batch runs.

The stand-ins answer every generation request L ms after it arrives, however
many are in flight (a thread for each connection, answers sent at once), so
the wall time is the program's own: the first picture finishes about L after
the start, and the pictures finished after it show the program's work once
the answers are in (saving each result to its file and the library).

    bench/batch_generation_bench.py [BUILD_DIR] [--pictures N] [--latency-ms L ...]
"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "generation"))

from fake_services import FakeServices  # noqa: E402
from generation_session import Session  # noqa: E402

AT_ONCE = 100


def memory_kib(pid, field="VmHWM"):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def folder_of_copies(folder, picture, count, place=shutil.copyfile):
    """COUNT pictures in FOLDER, each made from PICTURE by PLACE (a copy, or os.link), with its extension."""
    extension = os.path.splitext(picture)[1]
    paths = [os.path.join(folder, "p%04d%s" % (i, extension)) for i in range(count)]
    for path in paths:
        place(picture, path)
    return paths


def run_batch(session, pictures):
    """Wall time of the batch, the seconds from its start to the first and the
    last picture finished, and the reply times of list pages asked meanwhile."""
    start = time.monotonic()
    session.send("batch_process_keywords", filePaths=pictures, method=0, enorcn=0, preinput="")
    page_times = []
    while True:
        asked = time.monotonic()
        session.send("load_from_sqlite", page=1, isdone=2, pagesize=50)
        reply = session.next_reply()
        value = reply.get("value")
        # List pages are rows, each with its "filepath"; the batch's entries have none.
        if isinstance(value, list) and value and not (isinstance(value[0], dict) and "filepath" in value[0]):
            elapsed = time.monotonic() - start
            session.next_reply()  # the page asked last
            break
        page_times.append(time.monotonic() - asked)
    failed = [entry for entry in reply["value"] if entry.get("writefile") != "success"]
    if failed:
        raise RuntimeError("%d pictures failed, first: %r" % (len(failed), failed[0]))
    finished = [at - start for at, event in session.timed_events
                if at >= start and event.get("event") == "processing-progress"]
    return elapsed, (min(finished), max(finished)), page_times


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--pictures", type=int, default=500)
    parser.add_argument("--latency-ms", type=int, nargs="*", default=[0, 200, 2000])
    options = parser.parse_args()
    runner = os.path.join(options.build, "command-runner")
    with tempfile.TemporaryDirectory(prefix="batch_generation_bench_") as folder:
        pictures = []
        for i in range(options.pictures):
            path = os.path.join(folder, "p%04d.jpg" % i)
            Image.new("RGB", (1200, 800), (i % 250, 80, 160)).save(path, "JPEG")
            pictures.append(path)
        n = len(pictures)
        per_picture = None
        print("N = %d pictures, at most %d at work" % (n, AT_ONCE))
        for latency in sorted(options.latency_ms):
            with FakeServices(os.path.join(options.build, "fake-services"), "--latency-ms", str(latency)) as services:
                with Session(runner, services) as session:
                    session.sign_in()
                    session.call("get_iptc", filePaths=pictures)
                    services.reset_stats()
                    before = memory_kib(session.process.pid, "VmRSS")
                    elapsed, finished, pages = run_batch(session, pictures)
                    peak = services.stats()["generation_peak_in_flight"]
                    memory = memory_kib(session.process.pid)
            if per_picture is None:
                per_picture = elapsed / n if latency == 0 else 0.0
            model = n / AT_ONCE * latency / 1000 + n * per_picture
            print("L = %4d ms: wall %6.2f s = %.2f L, model %6.2f s (%.2fx), E %.1f ms, peak in flight %3d, "
                  "pictures finished %.2f-%.2f s, "
                  "peak memory %d MiB (%d before the batch, %.1fx), list page median %.0f ms / max %.0f ms (%d asked)"
                  % (latency, elapsed, elapsed * 1000 / latency if latency else float("nan"), model,
                     elapsed / model if model else float("nan"), per_picture * 1000, peak, finished[0], finished[1],
                     memory // 1024, before // 1024, memory / before, statistics.median(pages) * 1000 if pages else 0,
                     max(pages) * 1000 if pages else 0, len(pages)))


if __name__ == "__main__":
    main()
