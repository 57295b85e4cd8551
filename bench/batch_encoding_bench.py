#!/usr/bin/python3
"""batch_process_keywords on 24 copies of a camera-like 24-megapixel JPEG
(build/bench/camera_picture jpeg) against the stand-ins answering at once, so
decoding and encoding the pictures is most of the work. Prints the batch's
wall time per picture beside one image_to_base64 of the same picture (its
wall time in image_to_base64_bench) and the ratio: 1.0 means the batch
encodes one picture at a time, 1/cores that every core is encoding. On a
shared machine the wall times swing with the load; the runner's CPU time per
picture in the batch (saves and requests included) beside the single
encode's shows that the work itself did not grow.

    bench/batch_encoding_bench.py [BUILD_DIR] [--pictures N] [--rounds R]
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "generation"))

from batch_generation_bench import folder_of_copies, run_batch  # noqa: E402
from single_generation_bench import cpu_seconds  # noqa: E402
from fake_services import FakeServices  # noqa: E402
from generation_session import Session  # noqa: E402


def single_encode_ms(build):
    """One image_to_base64 of the picture: the wall and CPU times image_to_base64_bench gives."""
    output = subprocess.run([os.path.join(build, "bench", "image_to_base64_bench"), "5", "jpeg"],
                            check=True, capture_output=True, text=True).stdout
    line = next(line for line in output.splitlines() if line.startswith("jpeg "))
    return (float(re.search(r"\(wall +([0-9.]+)\)", line).group(1)),
            float(re.search(r"ours +([0-9.]+) ms", line).group(1)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--pictures", type=int, default=24)
    parser.add_argument("--rounds", type=int, default=3)
    options = parser.parse_args()
    encode, encode_cpu = single_encode_ms(options.build)
    picture = subprocess.run([os.path.join(options.build, "bench", "camera_picture"), "jpeg"], check=True,
                             capture_output=True, text=True).stdout.strip()
    runner = os.path.join(options.build, "command-runner")
    with tempfile.TemporaryDirectory(prefix="batch_encoding_bench_") as folder:
        pictures = folder_of_copies(folder, picture, options.pictures)
        with FakeServices(os.path.join(options.build, "fake-services"), "--latency-ms", "0") as services:
            with Session(runner, services) as session:
                session.sign_in()
                session.call("get_iptc", filePaths=pictures)
                cpu_before = cpu_seconds(session.process.pid)
                best = min(run_batch(session, pictures)[0] for _ in range(options.rounds))
                cpu = (cpu_seconds(session.process.pid) - cpu_before) / options.rounds
    per_picture = best * 1000 / len(pictures)
    print("%d pictures of 24 MP, %d cores, latency 0 (best of %d batches)" % (len(pictures), os.cpu_count(),
                                                                              options.rounds))
    print("batch per picture %7.1f ms | single encode %7.1f ms | ratio %.2f   (CPU: %.1f ms a picture in the batch, "
          "%.1f ms a single encode)" % (per_picture, encode, per_picture / encode, cpu * 1000 / len(pictures),
                                        encode_cpu))


if __name__ == "__main__":
    main()
