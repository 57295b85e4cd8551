"""Starts the real program on the virtual display, waits for the page to load
(its first command, the sign-in check, reaches the native side), ends it with a
signal and checks that it ran cleanly: exit status 0 and no warnings from the
bridge, the schemes, GTK or WebKit. Each signal that asks a program to end is
tried: SIGTERM as a session ends, SIGHUP as the terminal it was started from
closes."""
import os
import signal
import subprocess
import sys
import tempfile
import threading

PAGE_LOADED = "[DEBUG] check_login called"


program = sys.argv[1]


def start_and_end(stop_signal):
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
        child.send_signal(stop_signal)
        child.wait(timeout=20)
        reader.join()
        output = "".join(lines)
        print(output)
        noise = [line for line in output.splitlines()
                 if any(word in line for word in ("[WARN]", "[ERROR]", "CRITICAL", "WARNING", "Gtk-", "GLib-"))]
        if child.returncode != 0:
            sys.exit("%s: exit status %d" % (stop_signal.name, child.returncode))
        if noise:
            sys.exit("%s: unexpected warnings:\n%s" % (stop_signal.name, "\n".join(noise)))


for stop_signal in (signal.SIGTERM, signal.SIGHUP):
    start_and_end(stop_signal)
print("the program started and ended cleanly")
