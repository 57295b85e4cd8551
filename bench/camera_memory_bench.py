#!/usr/bin/python3
"""Memory with camera-sized pictures: batch_process_keywords on N pictures of
24 MP at about 13 MB each (what a camera writes at high quality) against the
stand-ins answering after L ms. Prints the runner's memory before the batch,
its peak during the batch and its memory a few seconds after it, beside the
goal: a peak of at most 150 MB, and within 50 MB of the starting size after.

The pictures are links to one file made on first use in /tmp (the runner
opens and reads each as its own file; a save replaces a link with a file of
its own).

    bench/camera_memory_bench.py [BUILD_DIR] [--pictures N] [--latency-ms L] [--after-s S]
"""
import argparse
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "generation"))

from batch_generation_bench import folder_of_copies, memory_kib, run_batch  # noqa: E402
from fake_services import FakeServices  # noqa: E402
from generation_session import Session  # noqa: E402

PICTURE = "/tmp/lexin_bench_camera_6000x4000.jpg"
PEAK_GOAL_MB = 150
AFTER_GOAL_MB = 50


def make_picture():
    """A 24 MP JPEG of about 13 MB: fine noise over a gradient at quality 95."""
    if os.path.exists(PICTURE):
        return
    from PIL import Image
    size = (6000, 4000)
    gradient = Image.linear_gradient("L").resize(size)
    channels = [Image.blend(Image.effect_noise(size, 24), gradient, 0.5) for _ in range(3)]
    Image.merge("RGB", channels).save(PICTURE + ".part", "JPEG", quality=95)
    os.replace(PICTURE + ".part", PICTURE)


def mb(kib):
    return kib / 1024


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--pictures", type=int, default=200)
    parser.add_argument("--latency-ms", type=int, default=200)
    parser.add_argument("--after-s", type=float, default=3.0)
    options = parser.parse_args()
    make_picture()
    runner = os.path.join(options.build, "command-runner")
    with tempfile.TemporaryDirectory(prefix="camera_memory_bench_") as folder:
        pictures = folder_of_copies(folder, PICTURE, options.pictures, place=os.link)
        with FakeServices(os.path.join(options.build, "fake-services"), "--latency-ms",
                          str(options.latency_ms)) as services:
            with Session(runner, services) as session:
                pid = session.process.pid
                session.sign_in()
                session.call("get_iptc", filePaths=pictures)
                before = memory_kib(pid, "VmRSS")
                with open("/proc/%d/clear_refs" % pid, "w") as refs:
                    refs.write("5")  # the peak from here on
                elapsed = run_batch(session, pictures)[0]
                peak = memory_kib(pid, "VmHWM")
                time.sleep(options.after_s)
                after = memory_kib(pid, "VmRSS")
    print("%d pictures of 24 MP at %.1f MB, L = %d ms, batch %.1f s"
          % (len(pictures), os.path.getsize(PICTURE) / 1e6, options.latency_ms, elapsed))
    print("before %5.0f MB | peak %5.0f MB (goal <= %d) | %.0f s after %5.0f MB, %+.0f MB (goal <= +%d)"
          % (mb(before), mb(peak), PEAK_GOAL_MB, options.after_s, mb(after), mb(after - before), AFTER_GOAL_MB))


if __name__ == "__main__":
    main()
