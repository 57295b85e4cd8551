#!/usr/bin/python3
"""Single-picture generation calls against the stand-ins answering after L ms,
on a photo-like 1200x800 JPEG (build/bench/camera_picture jpeg 1200 800:
texture and sensor noise, about 570 KB).

CPU per call: the runner's CPU time over sequential calls at L = 0, beside
the anchor, the curl tool sending the same request to the same stand-in
(trusting only the stand-in's CA), each request a process of its own. Once
for a generation call (picture encoding, request, save and charge) and once
for a balance call (the HTTP client alone, with a JSON reply).

Wall time per sequential call at L = 0: what one call takes from the command
to its reply, the program's CPU above plus what it waits for: the stand-in's
answer over loopback (the stand-in's own CPU included) and the disk while the
result is saved. The goal is a median of at most 15 ms for a generation call.
A stand-in that held its answers back would show here: a delayed
acknowledgement waiting on Nagle's algorithm costs 40 ms a call.

Wall time: fifteen calls at once (what the page's batch screen keeps in
flight) beside L; it should stay near L, not 15 L, since no lock is held
during a request.

    bench/single_generation_bench.py [BUILD_DIR] [--latency-ms L ...] [--calls N]
"""
import argparse
import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "generation"))

from batch_generation_bench import folder_of_copies  # noqa: E402
from fake_services import FakeServices  # noqa: E402
from generation_session import Session  # noqa: E402

AT_ONCE = 15
TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime, stime


def children_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def generate(session, picture):
    reply = session.call("get_normal_keywords", filePath=picture, enorcn=0, preinput="")
    if not reply.get("ok") or reply["value"].get("writefile") != "success":
        raise RuntimeError("a call failed: %r" % reply)


def concurrent_round(session, pictures):
    start = time.monotonic()
    for picture in pictures:
        session.send("get_normal_keywords", filePath=picture, enorcn=0, preinput="")
    replies = [session.next_reply() for _ in pictures]
    elapsed = time.monotonic() - start
    failed = [r for r in replies if not r.get("ok") or r["value"].get("writefile") != "success"]
    if failed:
        raise RuntimeError("a call failed: %r" % failed[0])
    return elapsed


def check_balance(session):
    reply = session.call("get_balance")
    if not reply.get("ok"):
        raise RuntimeError("a call failed: %r" % reply)


def ours_per_call(session, call, calls):
    """CPU seconds per call, and the wall seconds of each call."""
    call()  # the first call makes the clients and the trust store
    before = cpu_seconds(session.process.pid)
    walls = []
    for _ in range(calls):
        start = time.monotonic()
        call()
        walls.append(time.monotonic() - start)
    return (cpu_seconds(session.process.pid) - before) / calls, walls


def curl_cpu_per_request(services, request, calls):
    headers = []
    for name in ("authorization", "content-type"):
        if name in request["headers"]:
            headers += ["-H", "%s: %s" % (name, request["headers"][name])]
    command = ["curl", "-sS", "-o", "/dev/null", "--cacert", services.ca, *headers, "--data-binary", "@-",
               services.origin + request["path"]]
    before = children_cpu_seconds()
    for _ in range(calls):
        subprocess.run(command, input=request["body"].encode(), check=True)
    return (children_cpu_seconds() - before) / calls


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--latency-ms", type=int, nargs="*", default=[500, 2000])
    parser.add_argument("--calls", type=int, default=30)
    parser.add_argument("--rounds", type=int, default=3)
    options = parser.parse_args()
    runner = os.path.join(options.build, "command-runner")
    fakes = os.path.join(options.build, "fake-services")
    photo = subprocess.run([os.path.join(options.build, "bench", "camera_picture"), "jpeg", "1200", "800"],
                           check=True, capture_output=True, text=True).stdout.strip()
    with tempfile.TemporaryDirectory(prefix="single_generation_bench_") as folder:
        pictures = folder_of_copies(folder, photo, AT_ONCE)

        with FakeServices(fakes) as services:
            with Session(runner, services) as session:
                session.sign_in()
                session.call("get_iptc", filePaths=pictures)
                measured = {"/normal": ours_per_call(session, lambda: generate(session, pictures[0]), options.calls),
                            "/api/client_getbalance": ours_per_call(session, lambda: check_balance(session),
                                                                    options.calls)}
                ours = {path: cpu for path, (cpu, _) in measured.items()}
                walls = {path: wall for path, (_, wall) in measured.items()}
            sent = services.requests()
            anchor = {path: curl_cpu_per_request(services, [r for r in sent if r["path"] == path][-1], options.calls)
                      for path in ours}
        print("CPU per call at L = 0 (%d calls each):" % options.calls)
        for path, what in (("/normal", "generation, 1200x800 photo"), ("/api/client_getbalance", "balance")):
            print("  %-26s ours %6.1f ms   curl tool, same request %6.1f ms   ratio %.2f"
                  % (what, ours[path] * 1000, anchor[path] * 1000, ours[path] / anchor[path]))
        print("  (goal: at most 15 ms of CPU per generation call)")
        print("Wall time per sequential call at L = 0 (%d calls each):" % options.calls)
        for path, what in (("/normal", "generation, 1200x800 photo"), ("/api/client_getbalance", "balance")):
            print("  %-26s median %6.1f ms   min %6.1f ms   max %6.1f ms   (CPU share %.1f ms)"
                  % (what, statistics.median(walls[path]) * 1000, min(walls[path]) * 1000,
                     max(walls[path]) * 1000, ours[path] * 1000))
        print("  (goal: a generation call at most 15 ms, median)")

        print("%d calls at once; wall time per round (best of %d):" % (AT_ONCE, options.rounds))
        for latency in options.latency_ms:
            with FakeServices(fakes, "--latency-ms", str(latency)) as services:
                with Session(runner, services) as session:
                    session.sign_in()
                    session.call("get_iptc", filePaths=pictures)
                    best = min(concurrent_round(session, pictures) for _ in range(options.rounds))
                    peak = services.stats()["generation_peak_in_flight"]
            print("  L = %5d ms   ours %6.0f ms   ratio %.2f L   (goal <= 1.2 L; peak in flight %d)"
                  % (latency, best * 1000, best * 1000 / latency, peak))


if __name__ == "__main__":
    main()
