#!/usr/bin/python3
"""batch_process_keywords on 24 copies of a 24-megapixel JPEG against the
stand-ins answering at once, so decoding and encoding the pictures is most of
the work. Prints the batch's wall time per picture beside one image_to_base64
of the same picture in-process (image_to_base64_bench, which also makes the
picture) and the ratio: 1.0 means the batch encodes one picture at a time,
1/cores that every core is encoding.

    bench/batch_encoding_bench.py [BUILD_DIR] [--pictures N] [--rounds R]
"""
import argparse
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "generation"))

from batch_generation_bench import folder_of_copies, run_batch  # noqa: E402
from fake_services import FakeServices  # noqa: E402
from generation_session import Session  # noqa: E402

PICTURE = "/tmp/lexin_bench_6000x4000.jpg"  # made by image_to_base64_bench


def single_encode_ms(build):
    """One image_to_base64 of the picture in-process: the wall time image_to_base64_bench gives."""
    output = subprocess.run([os.path.join(build, "bench", "image_to_base64_bench"), "5"],
                            check=True, capture_output=True, text=True).stdout
    line = next(line for line in output.splitlines() if line.startswith("JPEG 24 MP"))
    return float(line.split()[4])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--pictures", type=int, default=24)
    parser.add_argument("--rounds", type=int, default=3)
    options = parser.parse_args()
    encode = single_encode_ms(options.build)
    runner = os.path.join(options.build, "command-runner")
    with tempfile.TemporaryDirectory(prefix="batch_encoding_bench_") as folder:
        pictures = folder_of_copies(folder, PICTURE, options.pictures)
        with FakeServices(os.path.join(options.build, "fake-services"), "--latency-ms", "0") as services:
            with Session(runner, services) as session:
                session.sign_in()
                session.call("get_iptc", filePaths=pictures)
                best = min(run_batch(session, pictures)[0] for _ in range(options.rounds))
    per_picture = best * 1000 / len(pictures)
    print("%d pictures of 24 MP, %d cores, latency 0 (best of %d batches)" % (len(pictures), os.cpu_count(),
                                                                              options.rounds))
    print("batch per picture %7.1f ms | single encode %7.1f ms | ratio %.2f"
          % (per_picture, encode, per_picture / encode))


if __name__ == "__main__":
    main()
