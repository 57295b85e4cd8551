#!/usr/bin/python3
"""Memory with camera-sized pictures: batch_process_keywords on N camera-like
pictures of one KIND against the stand-ins answering after L ms, or with
--single, N single-picture generations at once (as the page's batch screen
keeps 15 in flight). Prints the runner's memory before, its peak during the
work and its memory a few seconds after it, beside the goal: a peak of at
most 200 MB, and within 50 MB of the starting size after.

KIND (build/bench/camera_picture makes the picture in /tmp on first use):
jpeg (24 MP, 4:2:2, quality 92, about 13 MB), progressive and
progressive-420 (the same picture progressive, 4:2:2 and 4:2:0), png (20 MP,
about 20 MB) and interlaced (the same, Adam7). Several kinds run one after
another, each in a runner of its own. The pictures are links to one file
(the runner opens and reads each as its own file; a save replaces a link
with a file of its own).

    bench/camera_memory_bench.py [BUILD_DIR] [--kind KIND ...] [--pictures N] [--single]
                                 [--latency-ms L] [--after-s S]
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "generation"))

from batch_generation_bench import folder_of_copies, memory_kib, run_batch  # noqa: E402
from fake_services import FakeServices  # noqa: E402
from generation_session import Session  # noqa: E402

KINDS = ["jpeg", "progressive", "progressive-420", "png", "interlaced"]
PEAK_GOAL_MB = 200
AFTER_GOAL_MB = 50


def camera_picture(build, kind):
    return subprocess.run([os.path.join(build, "bench", "camera_picture"), kind], check=True,
                          capture_output=True, text=True).stdout.strip()


def single_calls(session, pictures):
    """Every picture's get_normal_keywords sent at once; the seconds until the last reply."""
    start = time.monotonic()
    for picture in pictures:
        session.send("get_normal_keywords", filePath=picture, enorcn=0, preinput="")
    replies = [session.next_reply() for _ in pictures]
    failed = [r for r in replies if not r.get("ok") or r["value"].get("writefile") != "success"]
    if failed:
        raise RuntimeError("%d calls failed, first: %r" % (len(failed), failed[0]))
    return time.monotonic() - start


def mb(kib):
    return kib / 1024


def measure(options, kind):
    picture = camera_picture(options.build, kind)
    runner = os.path.join(options.build, "command-runner")
    with tempfile.TemporaryDirectory(prefix="camera_memory_bench_") as folder:
        pictures = folder_of_copies(folder, picture, options.pictures, place=os.link)
        with FakeServices(os.path.join(options.build, "fake-services"), "--latency-ms",
                          str(options.latency_ms)) as services:
            with Session(runner, services) as session:
                pid = session.process.pid
                session.sign_in()
                session.call("get_iptc", filePaths=pictures)
                before = memory_kib(pid, "VmRSS")
                with open("/proc/%d/clear_refs" % pid, "w") as refs:
                    refs.write("5")  # the peak from here on
                elapsed = single_calls(session, pictures) if options.single else run_batch(session, pictures)[0]
                peak = memory_kib(pid, "VmHWM")
                time.sleep(options.after_s)
                after = memory_kib(pid, "VmRSS")
    work = "single calls at once" if options.single else "pictures in a batch"
    print("%-15s %d %s, %.1f MB each, L = %d ms, %.1f s" % (kind, len(pictures), work, os.path.getsize(picture) / 1e6,
                                                           options.latency_ms, elapsed))
    print("%-15s before %4.0f MB | peak %4.0f MB (goal <= %d) | %.0f s after %4.0f MB, %+.0f MB (goal <= +%d)"
          % ("", mb(before), mb(peak), PEAK_GOAL_MB, options.after_s, mb(after), mb(after - before), AFTER_GOAL_MB),
          flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--kind", nargs="+", choices=KINDS, default=["jpeg"])
    parser.add_argument("--pictures", type=int, default=200)
    parser.add_argument("--single", action="store_true")
    parser.add_argument("--latency-ms", type=int, default=200)
    parser.add_argument("--after-s", type=float, default=3.0)
    options = parser.parse_args()
    for kind in options.kind:
        measure(options, kind)


if __name__ == "__main__":
    main()
