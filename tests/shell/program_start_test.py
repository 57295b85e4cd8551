"""Starts the real program on the virtual display, waits for the page to load
(its first command, the sign-in check, reaches the native side), ends it with
SIGTERM and checks that it ran cleanly: exit status 0 and no warnings from the
bridge, the schemes, GTK or WebKit."""
import os
import signal
import subprocess
import sys
import tempfile
import threading

PAGE_LOADED = "[DEBUG] check_login called"


program = sys.argv[1]
with tempfile.TemporaryDirectory() as data_home:
    env = dict(os.environ, XDG_DATA_HOME=data_home)
    child = subprocess.Popen([program], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    lines = []
    page_loaded = threading.Event()

    def read_output():
        for line in child.stdout:
            lines.append(line)
            if PAGE_LOADED in line:
                page_loaded.set()
        page_loaded.set()  # the program ended: nothing more to wait for

    reader = threading.Thread(target=read_output)
    reader.start()
    # The bound only keeps a program that never loads its page from hanging the test.
    page_loaded.wait(timeout=60)
    if child.poll() is not None or not any(PAGE_LOADED in line for line in lines):
        child.kill()
        reader.join()
        sys.exit("the page did not load:\n" + "".join(lines))
    child.send_signal(signal.SIGTERM)
    child.wait(timeout=20)
    reader.join()
    output = "".join(lines)
    print(output)
    noise = [line for line in output.splitlines()
             if any(word in line for word in ("[WARN]", "[ERROR]", "CRITICAL", "WARNING", "Gtk-", "GLib-"))]
    if child.returncode != 0:
        sys.exit("exit status %d" % child.returncode)
    if noise:
        sys.exit("unexpected warnings:\n" + "\n".join(noise))
print("the program started and ended cleanly")
