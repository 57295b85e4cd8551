"""Closes the window during a batch at many moments across the wave of the
generation service's answers, one run of window_close_test each, and counts
after every run: the pictures whose file changed are exactly the pictures the
account stand-in got a charge for, and the program warns of no charge it
could not send.

    window_close_test.py FAKE_SERVICES WINDOW_CLOSE_TEST ARTIFACTS"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from fake_services import FakeServices  # noqa: E402

fakes, window_test, artifacts = sys.argv[1:4]
PICTURES = 13
# The answers come one after another, this far apart, so that a close can
# land before, between and during the saves of a wave.
FIRST_ANSWER_MS, ANSWER_GAP_MS = 300, 5
# How many answers the stand-in has sent when the window closes.
CLOSE_AFTER = [0, 1, 3, 5, 7, 9, 11, 13]


def wait_until(condition, what, timeout=60):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.005)


def make_pictures(folder):
    # Pictures of a camera's proportions, large enough that a save takes a while.
    for index in range(PICTURES):
        Image.new("RGB", (3000, 2000), (index * 15, 90, 30)).save(os.path.join(folder, "p%02d.jpg" % index), "JPEG",
                                                                   quality=95)


def read_all(folder):
    return {name: open(os.path.join(folder, name), "rb").read() for name in sorted(os.listdir(folder))}


def one_close(services, originals, close_after):
    with tempfile.TemporaryDirectory(prefix="lexin-close-") as folder:
        for name, data in originals.items():
            with open(os.path.join(folder, name), "wb") as out:
                out.write(data)
        services.clear_scripts()
        for index in range(PICTURES):
            services.script(path="/normal", answer="good", delay_ms=FIRST_ANSWER_MS + index * ANSWER_GAP_MS)
        services.clear()
        services.reset_stats()
        child = subprocess.Popen([window_test, artifacts, folder], env=dict(os.environ, **services.env()),
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        errors = []
        reader = threading.Thread(target=lambda: errors.extend(child.stderr))
        reader.start()
        lines = []
        for line in child.stdout:
            lines.append(line)
            if line.strip() == "batch started":
                break
        if not lines or lines[-1].strip() != "batch started":
            child.kill()
            raise AssertionError("the batch did not start:\n" + "".join(lines) + "".join(errors))

        def answered():
            stats = services.stats()
            return stats["generation_requests"] - stats["generation_in_flight"]

        wait_until(lambda: answered() >= close_after, "%d answers" % close_after)
        child.stdin.write("close\n")
        child.stdin.flush()
        lines.extend(child.stdout)
        child.wait(timeout=60)
        reader.join()
        output = "".join(lines) + "".join(errors)

        changed = sorted(name for name, data in read_all(folder).items() if data != originals[name])
        charged = sorted(json.loads(request["body"])["filename"] for request in services.requests()
                         if request["path"].startswith("/api/client_insert"))
        problems = []
        if child.returncode != 0:
            problems.append("exit status %d" % child.returncode)
        if "[FAIL]" in output:
            problems.append("a step of the page failed")
        if changed != charged:
            problems.append("changed %s but charged %s" % (changed, charged))
        if "Charges not sent" in output:
            problems.append("a charge was not sent")
        print("close after %2d answers: %2d pictures changed, %2d charged%s" %
              (close_after, len(changed), len(charged), "" if not problems else ": " + "; ".join(problems)))
        if problems:
            print(output)
        return not problems


originals_folder = tempfile.mkdtemp(prefix="lexin-close-originals-")
try:
    make_pictures(originals_folder)
    originals = read_all(originals_folder)
    with FakeServices(fakes) as services:
        passed = [one_close(services, originals, close_after) for close_after in CLOSE_AFTER]
finally:
    shutil.rmtree(originals_folder)
if not all(passed):
    sys.exit("a close left saved pictures uncharged or charged pictures unsaved")
print("every close charged exactly the pictures it changed")
