#!/usr/bin/env python3
"""The window's start-up: build/lexinharbour from its start until its page has
loaded (the window's load-finished, which waits for every script the page's
loader chains), beside a minimal GTK + WebKitGTK window loading a blank
document (build/bench/minimal_page) to the same point.

Both run on one virtual display (scripts/with-display), in turn (ours, the
anchor, ours, ...), each with a fresh XDG_DATA_HOME, so a drift of the
machine's speed touches both; the medians and the median of the pair-by-pair
ratios are printed. One untimed run of each comes first, so both find the
libraries and the font caches warm.

Each is timed twice over: with WebKit's compositing on, as wherever a display
exists (here drawn by software GL), and with it off, as scripts/with-display
sets it for the window tests. The page's own requests are answered on the
window's main thread, which draws each frame the page paints while it loads;
how long a frame takes there differs between the two.

Usage: bench/window_startup_bench.py [--runs R]   (after scripts/build release;
LEXIN_BUILD_DIR picks another tree)
"""

import argparse
import os
import select
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BIN = os.path.join(ROOT, os.environ.get("LEXIN_BUILD_DIR", "build"))
READY = {"ours": "[page] ready", "anchor": "page ready"}
PROGRAMS = {"ours": os.path.join(BIN, "lexinharbour"), "anchor": os.path.join(BIN, "bench", "minimal_page")}
TIMEOUT = 60


def time_to_ready(side, compositing):
    """Seconds from starting the program to its ready line; the program is then ended."""
    with tempfile.TemporaryDirectory() as data_home:
        env = dict(os.environ, XDG_DATA_HOME=data_home, LEXIN_REPORT_PAGE_READY="1")
        if compositing:
            env.pop("WEBKIT_DISABLE_COMPOSITING_MODE", None)
        else:
            env["WEBKIT_DISABLE_COMPOSITING_MODE"] = "1"
        start = time.perf_counter()
        child = subprocess.Popen([PROGRAMS[side]], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                 text=True)
        try:
            deadline = start + TIMEOUT
            while True:
                if not select.select([child.stderr], [], [], max(0.0, deadline - time.perf_counter()))[0]:
                    sys.exit("%s: no ready line within %d s" % (side, TIMEOUT))
                line = child.stderr.readline()
                if not line:
                    sys.exit("%s ended before its page was ready (status %s)" % (side, child.wait()))
                if line.strip() == READY[side]:
                    return time.perf_counter() - start
        finally:
            child.send_signal(signal.SIGTERM)
            try:
                child.communicate(timeout=20)
            except subprocess.TimeoutExpired:
                child.kill()
                child.communicate()


def report(compositing, runs):
    for side in PROGRAMS:
        time_to_ready(side, compositing)
    times = {"ours": [], "anchor": []}
    for _ in range(runs):
        for side in times:
            times[side].append(time_to_ready(side, compositing))
    ratios = [ours / anchor for ours, anchor in zip(times["ours"], times["anchor"])]
    print("window start-up to page loaded, compositing %s, %d runs each, alternating"
          % ("on (as on a desktop)" if compositing else "off (as for the window tests)", runs))
    print("%-8s %10s %10s %10s" % ("", "median", "min", "max"))
    for side in times:
        print("%-8s %8.0f ms %7.0f ms %7.0f ms" % (side, 1000 * statistics.median(times[side]),
                                                  1000 * min(times[side]), 1000 * max(times[side])))
    print("ratio    %8.2fx (median of pair-by-pair ratios; ratio of medians %.2fx)"
          % (statistics.median(ratios), statistics.median(times["ours"]) / statistics.median(times["anchor"])))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()
    if "WINDOW_STARTUP_BENCH_DISPLAY" not in os.environ:
        os.environ["WINDOW_STARTUP_BENCH_DISPLAY"] = "1"
        os.execv(os.path.join(ROOT, "scripts", "with-display"),
                 [os.path.join(ROOT, "scripts", "with-display"), sys.executable] + sys.argv)
    for side, program in PROGRAMS.items():
        if not os.access(program, os.X_OK):
            sys.exit("%s is missing: run scripts/build release first" % program)
    for compositing in (True, False):
        report(compositing, args.runs)


if __name__ == "__main__":
    main()
