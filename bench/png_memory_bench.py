#!/usr/bin/python3
"""Memory of the PNG paths on a camera-sized picture: a 20 MP PNG of about
21 MB (fine noise over a gradient, as a photograph compresses).

save: one save (metadata-probe write) of the PNG, and of a 13 MB JPEG for
comparison: the process's maximum resident size, beside the same save of a
tiny picture (the process's own floor) and exiv2 setting the title of the
same file. The goal: a save holds the picture's metadata, not the file, so
it stays near the floor. --compare BUILD_DIR adds another build's figures
(an older one, say).

generations: 15 get_normal_keywords calls at once (what the page keeps in
flight) on 15 copies of the PNG, against the stand-ins answering after L ms:
the runner's peak beside its size before. The goal: a peak of at most 200 MB.

text: one generation (encoding and save) and one folder import of the PNG
with a 150 MB tEXt chunk "Comment" before its image data, beside the plain
PNG: how much the runner's peak grows over its size before each. The goal:
at most 64 MB more than for the plain picture.

    bench/png_memory_bench.py [BUILD_DIR] [--compare BUILD_DIR] [--parts save generations text] [--latency-ms L]
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "generation"))

from batch_generation_bench import memory_kib  # noqa: E402
from fake_services import FakeServices  # noqa: E402
from generation_session import Session  # noqa: E402

PNG = "/tmp/lexin_bench_png_20mp.png"
JPEG = "/tmp/lexin_bench_png_20mp.jpg"
TEXT_PNG = "/tmp/lexin_bench_png_20mp_text150.png"
TINY = "/tmp/lexin_bench_png_tiny.png"
AT_ONCE = 15
GENERATIONS_GOAL_MB = 200
TEXT_GOAL_MB = 64


def noisy_picture(noise, gradient_share):
    from PIL import Image
    size = (5472, 3648)
    gradient = Image.linear_gradient("L").resize(size)
    return Image.merge("RGB", [Image.blend(Image.effect_noise(size, noise), gradient, gradient_share)
                               for _ in range(3)])


def make_pictures():
    """The PNG, a 4:2:2 JPEG at quality 92 of about 13 MB, the PNG with a 150 MB text, a tiny PNG."""
    from PIL import Image
    if not os.path.exists(PNG):
        noisy_picture(6, 0.85).save(PNG + ".part", "PNG", compress_level=6)
        os.replace(PNG + ".part", PNG)
    if not os.path.exists(JPEG):
        noisy_picture(32, 0.5).save(JPEG + ".part", "JPEG", quality=92, subsampling=1)
        os.replace(JPEG + ".part", JPEG)
    if not os.path.exists(TEXT_PNG):
        with open(PNG, "rb") as picture:
            data = picture.read()
        header_end = 8 + 8 + 13 + 4  # the signature and IHDR
        body = b"Comment\0" + b"a" * (150 * 1000 * 1000)
        text = struct.pack(">I", len(body)) + b"tEXt" + body + struct.pack(">I", zlib.crc32(b"tEXt" + body))
        with open(TEXT_PNG + ".part", "wb") as out:
            out.write(data[:header_end] + text + data[header_end:])
        os.replace(TEXT_PNG + ".part", TEXT_PNG)
    if not os.path.exists(TINY):
        Image.new("RGB", (16, 16), (20, 90, 160)).save(TINY)


def max_rss_mb(command):
    """The maximum resident size of one run of `command`, in MB. Run under time(1), since
    a child of this process would count this process's own size, which it had before exec."""
    timed = subprocess.run(["/usr/bin/time", "-f", "%M", *command], stdout=subprocess.DEVNULL,
                           stderr=subprocess.PIPE, text=True, check=True)
    return int(timed.stderr.split()[-1]) / 1024


def save_figures(build, folder):
    """Max RSS of one save of each picture, a fresh copy each time."""
    figures = {}
    for name, picture in (("PNG 20 MP", PNG), ("JPEG 20 MP", JPEG), ("tiny PNG", TINY)):
        copy = os.path.join(folder, "save" + os.path.splitext(picture)[1])
        shutil.copyfile(picture, copy)
        figures[name] = max_rss_mb([os.path.join(build, "metadata-probe"), "write", copy, "--title", "Harbour",
                                    "--description", "Boats", "--keywords", "sea,boat", "--comment", "{}"])
        if name != "tiny PNG":
            shutil.copyfile(picture, copy)
            figures[name + " exiv2"] = max_rss_mb(["exiv2", "-M", "set Xmp.dc.title lang=x-default Harbour", copy])
    return figures


def print_save(builds, folder):
    print("One save, maximum resident size (MB):")
    figures = {label: save_figures(build, folder) for label, build in builds}
    for label, got in figures.items():
        print("  %-8s PNG %.1f MB   JPEG %.1f MB   floor (a tiny PNG) %.1f MB"
              % (label, got["PNG 20 MP"], got["JPEG 20 MP"], got["tiny PNG"]))
    any_build = next(iter(figures.values()))
    print("  exiv2    PNG %.1f MB   JPEG %.1f MB   (files: PNG %.1f MB, JPEG %.1f MB)"
          % (any_build["PNG 20 MP exiv2"], any_build["JPEG 20 MP exiv2"], os.path.getsize(PNG) / 1e6,
             os.path.getsize(JPEG) / 1e6))


def copies(folder, picture, count, stem):
    paths = [os.path.join(folder, "%s%02d.png" % (stem, i)) for i in range(count)]
    for path in paths:
        shutil.copyfile(picture, path)
    return paths


def start_peak(pid):
    with open("/proc/%d/clear_refs" % pid, "w") as refs:
        refs.write("5")  # the peak from here on


def generate_at_once(session, pictures):
    for picture in pictures:
        session.send("get_normal_keywords", filePath=picture, enorcn=0, preinput="")
    replies = [session.next_reply() for _ in pictures]
    failed = [r for r in replies if not r.get("ok") or r["value"].get("writefile") != "success"]
    if failed:
        raise RuntimeError("a call failed: %r" % failed[0])


def peak_growth_mb(session, action):
    """How far the runner's resident size rose above its size before `action`."""
    pid = session.process.pid
    before = memory_kib(pid, "VmRSS")
    start_peak(pid)
    action()
    return (memory_kib(pid, "VmHWM") - before) / 1024, before / 1024


def print_generations(build, folder, latency):
    pictures = copies(folder, PNG, AT_ONCE, "g")
    with FakeServices(os.path.join(build, "fake-services"), "--latency-ms", str(latency)) as services:
        with Session(os.path.join(build, "command-runner"), services) as session:
            session.sign_in()
            session.call("get_iptc", filePaths=pictures)
            growth, before = peak_growth_mb(session, lambda: generate_at_once(session, pictures))
    print("%d generations at once of the 20 MP PNG, L = %d ms: before %.0f MB, peak %.0f MB (goal <= %d)"
          % (AT_ONCE, latency, before, before + growth, GENERATIONS_GOAL_MB))


def print_text(build, folder):
    print("A 150 MB tEXt chunk: growth of the runner's peak over its size before (MB):")
    rows = []
    with FakeServices(os.path.join(build, "fake-services")) as services:
        for label, picture in (("plain PNG", PNG), ("with the text", TEXT_PNG)):
            [path] = copies(folder, picture, 1, "t")
            with Session(os.path.join(build, "command-runner"), services) as session:  # a fresh heap for each
                session.sign_in()
                imported, _ = peak_growth_mb(session, lambda: session.call("get_iptc", filePaths=[path]))
                generated, _ = peak_growth_mb(session, lambda: generate_at_once(session, [path]))
            rows.append((label, imported, generated))
    for label, imported, generated in rows:
        print("  %-14s import %+6.0f MB   generation and save %+6.0f MB" % (label, imported, generated))
    print("  the text costs: import %+.0f MB, generation %+.0f MB (goal <= +%d)"
          % (rows[1][1] - rows[0][1], rows[1][2] - rows[0][2], TEXT_GOAL_MB))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", nargs="?", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--compare", help="another build directory, for its save figures")
    parser.add_argument("--parts", nargs="*", default=["save", "generations", "text"])
    parser.add_argument("--latency-ms", type=int, default=200)
    options = parser.parse_args()
    make_pictures()
    with tempfile.TemporaryDirectory(prefix="png_memory_bench_") as folder:
        if "save" in options.parts:
            builds = [("this", options.build)] + ([("compared", options.compare)] if options.compare else [])
            print_save(builds, folder)
        if "generations" in options.parts:
            print_generations(options.build, folder, options.latency_ms)
        if "text" in options.parts:
            print_text(options.build, folder)


if __name__ == "__main__":
    main()
