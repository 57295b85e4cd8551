#!/usr/bin/python3
"""Opening a folder of camera JPEGs: get_iptc through build/command-runner,
from the call to its answer, beside exiv2 -pa reading the same files.

The two run in turn (ours, exiv2, ours, exiv2, ...) on a warm cache, so a
drift of the machine's speed touches both; the medians and the median of the
pair-by-pair ratios are printed. The folder holds hard links to one camera
picture of about 6.5 MB, so it costs no disk; both sides open and read every
path. Our runs also list the table afterwards, and the script checks that
every run gave the same events, answer and rows, and prints a digest of the
rows so that two builds can be compared.

Usage: bench/folder_import_bench.py [--count N] [--runs R]   (after scripts/build release;
LEXIN_BUILD_DIR picks another tree)
"""

import argparse
import glob
import hashlib
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.path.join(ROOT, os.environ.get("LEXIN_BUILD_DIR", "build"))
WORK = os.environ.get("FOLDER_IMPORT_BENCH_TMP", "/tmp/folder_import_bench")


def make_camera_picture(path):
    if os.path.exists(path):
        return
    # Plasma with grain compresses like a photograph: about 6.5 MB at 4000x3000, quality 92.
    subprocess.run(["convert", "-size", "4000x3000", "-seed", "11", "plasma:tan-navy", "-attenuate", "0.3",
                    "+noise", "Gaussian", "-quality", "92", path], check=True)
    subprocess.run(["exiftool", "-q", "-overwrite_original", "-EXIF:Make=Canon", "-EXIF:Model=Canon EOS 5D Mark IV",
                    "-EXIF:ExposureTime=1/125", "-EXIF:FNumber=8", "-EXIF:ISO=200", "-EXIF:FocalLength=35",
                    "-EXIF:DateTimeOriginal=2024:05:01 18:30:00", "-EXIF:ExifImageWidth=4000",
                    "-EXIF:ExifImageHeight=3000", path], check=True)
    subprocess.run([os.path.join(BIN, "metadata-probe"), "write", path, "--title", "Harbour at dusk",
                    "--description", "Fishing boats", "--keywords", "harbour,boats,dusk", "--comment",
                    '{"lexinharbour":"lexinharbour","method":0,"iskeywords":1}'],
                   check=True, stderr=subprocess.DEVNULL)


def make_folder(base, count):
    folder = os.path.join(WORK, "folder")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for i in range(1, count + 1):
        os.link(base, os.path.join(folder, "p%05d.jpg" % i))
    return sorted(glob.glob(os.path.join(folder, "*.jpg")))


def timed(command, stdin_text=None):
    """Runs the command with its standard error to a file, as a user's terminal or log would take it."""
    with open(os.path.join(WORK, "stderr.txt"), "w") as stderr:
        start = time.perf_counter()
        done = subprocess.run(command, input=stdin_text, stdout=subprocess.PIPE, stderr=stderr, text=True)
        wall = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("%s failed with %d" % (command[0], done.returncode))
    return wall, done.stdout


def outcome_of(output, count):
    """The events, answer and rows of one of our runs, in a form that does not depend on timing."""
    lines = [json.loads(line) for line in output.splitlines()]
    progress = [line["payload"] for line in lines if line.get("event") == "processing-progress"]
    complete = [line["payload"] for line in lines if line.get("event") == "processing-complete"]
    replies = [line for line in lines if "ok" in line]
    if len(replies) != 2 or not all(reply["ok"] for reply in replies):
        sys.exit("unexpected replies: %s" % replies[:2])
    if sorted(event["processed"] for event in progress) != list(range(1, count + 1)):
        sys.exit("progress events do not count every picture once")
    rows = sorted(json.dumps({k: v for k, v in row.items() if k != "id"}, sort_keys=True)
                  for row in replies[1]["value"])
    return {
        "progress events": len(progress),
        "complete": complete,
        "answer": replies[0]["value"],
        "rows": len(rows),
        "rows digest": hashlib.sha256("\n".join(rows).encode()).hexdigest()[:16],
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--count", type=int, default=5000)
    parser.add_argument("--runs", type=int, default=7)
    args = parser.parse_args()

    os.makedirs(WORK, exist_ok=True)
    base = os.path.join(WORK, "camera.jpg")
    make_camera_picture(base)
    paths = make_folder(base, args.count)
    print("picture: %d bytes, %d paths, %d runs each" % (os.path.getsize(base), args.count, args.runs))

    request = "\n".join(json.dumps(call) for call in [
        {"cmd": "get_iptc", "args": {"filePaths": paths}},
        {"cmd": "load_from_sqlite", "args": {"page": 1, "isdone": 2, "pagesize": args.count}},
    ]) + "\n"
    ours_command = [os.path.join(BIN, "command-runner")]
    exiv2_command = ["exiv2", "-pa"] + paths

    timed(ours_command, request)  # warm-up: the pictures' pages and the program's libraries
    timed(exiv2_command)
    ours, exiv2, outcomes = [], [], set()
    for _ in range(args.runs):
        wall, output = timed(ours_command, request)
        ours.append(wall)
        outcomes.add(json.dumps(outcome_of(output, args.count), sort_keys=True))
        exiv2.append(timed(exiv2_command)[0])
    if len(outcomes) != 1:
        sys.exit("runs differ in their events, answer or rows: %s" % outcomes)

    ratios = [a / b for a, b in zip(ours, exiv2)]
    print("get_iptc to its answer: median %.3f s (min %.3f, max %.3f)" % (statistics.median(ours), min(ours), max(ours)))
    print("exiv2 -pa, same files:  median %.3f s (min %.3f, max %.3f)" % (statistics.median(exiv2), min(exiv2), max(exiv2)))
    print("ours / exiv2, pair by pair: median %.2f (min %.2f, max %.2f)" % (statistics.median(ratios), min(ratios), max(ratios)))
    print("outcome of every run: %s" % outcomes.pop())
    shutil.rmtree(os.path.join(WORK, "folder"))


if __name__ == "__main__":
    main()
