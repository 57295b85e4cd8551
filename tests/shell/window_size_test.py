"""Opens the real program on screens of several sizes under a window manager
(openbox) and reads back through the window system how large its window
opened and how small it may be made. On a screen whose work area holds
1650 x 1000 the window is 1650 x 1000 and can be made no smaller; on a
laptop's screen it opens as large as the work area allows, its frame inside
the work area, and its least size fits there too. A screenshot of each
screen goes to the artifact folder.

    window_size_test.py WITH_DISPLAY PROGRAM ARTIFACTS"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

SCREENS = ["1920x1200", "1366x768", "1280x720"]


def xprop(*arguments):
    return subprocess.run(["xprop", *arguments], capture_output=True, text=True).stdout


def numbers(text, pattern):
    found = re.search(pattern, text)
    return [int(n) for n in re.findall(r"-?\d+", found.group(1))] if found else None


def geometry(window):
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    field = lambda name: int(re.search(name + r":\s+(-?\d+)", info).group(1))
    left, right, top, bottom = numbers(xprop("-id", window, "_NET_FRAME_EXTENTS"), r"= (.*)") or [0, 0, 0, 0]
    least = numbers(xprop("-id", window, "WM_NORMAL_HINTS"), r"minimum size: (\d+ by \d+)")
    return {
        "size": [field("Width"), field("Height")],
        "frame": [field("Absolute upper-left X") - left, field("Absolute upper-left Y") - top,
                  field("Width") + left + right, field("Height") + top + bottom],
        "extents": [left + right, top + bottom],
        "least": least,
    }


def expected(area, extents):
    """What the window must show on a work area [x, y, width, height]."""
    if area[2] >= 1650 and area[3] >= 1000:
        return lambda g: g["size"] == [1650, 1000] and g["least"] == [1650, 1000]
    room = [area[2] - extents[0], area[3] - extents[1]]

    def fits(g):
        x, y, width, height = g["frame"]
        inside = x >= area[0] and y >= area[1] and x + width <= area[0] + area[2] and y + height <= area[1] + area[3]
        return inside and g["size"] == [min(1650, room[0]), min(1000, room[1])] and g["least"] == g["size"]
    return fits


def check_screen(program, artifacts, screen):
    """Runs under the display: gives a line of what was found."""
    with tempfile.TemporaryDirectory() as data_home:
        child = subprocess.Popen([program], env=dict(os.environ, XDG_DATA_HOME=data_home),
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Lexin Harbour$"],
                                    capture_output=True, text=True, timeout=60).stdout.split()[0]
            area = numbers(xprop("-root", "_NET_WORKAREA"), r"= (.*)")[:4]
            # The window manager frames and places the window after it shows.
            deadline = time.monotonic() + 30
            while True:
                found = geometry(window)
                ok = found["extents"] != [0, 0] and expected(area, found["extents"])(found)
                if ok or time.monotonic() > deadline:
                    break
                time.sleep(0.02)
            os.makedirs(os.path.join(artifacts, "screens"), exist_ok=True)
            subprocess.run(["import", "-window", "root", os.path.join(artifacts, "screens", "window-%s.png" % screen)])
        finally:
            child.send_signal(signal.SIGTERM)
            child.wait(timeout=30)
        line = "%s (work area %s): %s" % (screen, area, found)
        if not ok or child.returncode != 0:
            sys.exit("the window does not fit: " + line + " exit status %d" % child.returncode)
        print(line)


if len(sys.argv) == 5 and sys.argv[1] == "--under-display":
    check_screen(*sys.argv[2:])
    sys.exit(0)

with_display, program, artifacts = sys.argv[1:4]
for screen in SCREENS:
    subprocess.run([with_display, "--screen", screen, "--window-manager", sys.executable, os.path.abspath(__file__),
                    "--under-display", program, artifacts, screen], check=True)
print("the window fits every screen")
