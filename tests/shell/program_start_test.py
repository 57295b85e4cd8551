"""Starts the real program on the virtual display, lets the page load, ends it
with SIGTERM and checks that it ran cleanly: exit status 0 and no warnings
from the bridge, the schemes, GTK or WebKit."""
import os
import signal
import subprocess
import sys
import tempfile
import time


def catches_sigterm(pid):
    """Whether the process has its own SIGTERM handler yet. Until then (the
    libraries still loading on a busy machine) the signal would simply kill it."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("SigCgt:"):
                return int(line.split()[1], 16) & (1 << (signal.SIGTERM - 1)) != 0
    return False


program = sys.argv[1]
with tempfile.TemporaryDirectory() as data_home:
    env = dict(os.environ, XDG_DATA_HOME=data_home)
    child = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    deadline = time.monotonic() + 45
    while child.poll() is None and not catches_sigterm(child.pid) and time.monotonic() < deadline:
        time.sleep(0.05)
    time.sleep(4)
    if child.poll() is not None:
        sys.exit("the program ended early:\n" + child.stdout.read())
    child.send_signal(signal.SIGTERM)
    output, _ = child.communicate(timeout=20)
    print(output)
    noise = [line for line in output.splitlines()
             if any(word in line for word in ("[WARN]", "[ERROR]", "CRITICAL", "WARNING", "Gtk-", "GLib-"))]
    if child.returncode != 0:
        sys.exit("exit status %d" % child.returncode)
    if noise:
        sys.exit("unexpected warnings:\n" + "\n".join(noise))
print("the program started and ended cleanly")
