#!/usr/bin/python3
"""The window's start-up: build/lexinharbour from its start until its page has
loaded (the window's load-finished, which waits for every script the page's
loader chains), beside two anchors timed to the same point, both a minimal
GTK + WebKitGTK window (build/bench/minimal_page):
- "page": showing the program's own embedded page files, answered by the
  window's own app:// handler (minimal_page --page). The ratio to it is what
  the program adds around its page (the bridge, its commands, the settings
  and library it opens); the goal is at most 1.1x.
- "blank": loading a blank document. The ratio to it also counts the page
  itself: its scripts, styles and first layout.

All run on one virtual display (scripts/with-display), in turn (ours, the
page anchor, the blank anchor, ours, ...), each with a fresh XDG_DATA_HOME, so
a drift of the machine's speed touches all; the medians and the median of the
run-by-run ratios are printed. One untimed run of each comes first, so all find
the libraries and the font caches warm.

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
MINIMAL_PAGE = os.path.join(BIN, "bench", "minimal_page")
READY = {"ours": "[page] ready", "page": "page ready", "blank": "page ready"}
PROGRAMS = {"ours": [os.path.join(BIN, "lexinharbour")], "page": [MINIMAL_PAGE, "--page"], "blank": [MINIMAL_PAGE]}
ANCHORS = {"page": "same page", "blank": "blank document"}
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
        child = subprocess.Popen(PROGRAMS[side], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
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
    times = {side: [] for side in PROGRAMS}
    for _ in range(runs):
        for side in times:
            times[side].append(time_to_ready(side, compositing))
    print("window start-up to page loaded, compositing %s, %d runs each, in turn"
          % ("on (as on a desktop)" if compositing else "off (as for the window tests)", runs))
    print("%-8s %10s %10s %10s" % ("", "median", "min", "max"))
    for side in times:
        print("%-8s %8.0f ms %7.0f ms %7.0f ms" % (side, 1000 * statistics.median(times[side]),
                                                  1000 * min(times[side]), 1000 * max(times[side])))
    for anchor, what in ANCHORS.items():
        ratios = [ours / other for ours, other in zip(times["ours"], times[anchor])]
        print("ours / %-5s %6.2fx (%s; median of run-by-run ratios; ratio of medians %.2fx)%s"
              % (anchor, statistics.median(ratios), what,
                 statistics.median(times["ours"]) / statistics.median(times[anchor]),
                 "   goal <= 1.10x" if anchor == "page" else ""))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()
    if "WINDOW_STARTUP_BENCH_DISPLAY" not in os.environ:
        os.environ["WINDOW_STARTUP_BENCH_DISPLAY"] = "1"
        os.execv(os.path.join(ROOT, "scripts", "with-display"),
                 [os.path.join(ROOT, "scripts", "with-display"), sys.executable] + sys.argv)
    for command in PROGRAMS.values():
        if not os.access(command[0], os.X_OK):
            sys.exit("%s is missing: run scripts/build release first" % command[0])
    for compositing in (True, False):
        report(compositing, args.runs)


if __name__ == "__main__":
    main()
