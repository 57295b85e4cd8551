"""A command-runner session signed in to the stand-ins, for the generation
tests and benchmarks: requests go in one line at a time, replies and events
come back as they arrive."""
import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

from fake_services import FakeServices

DEMO_CREDENTIALS = {"email": "demo@example.com", "password": "demo"}


class Session:
    def __init__(self, runner, services):
        self.home = tempfile.TemporaryDirectory(prefix="generation_session_")
        env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "LEXIN_"))}
        env.update(HOME=self.home.name, XDG_DATA_HOME=os.path.join(self.home.name, "data"),
                   XDG_RUNTIME_DIR=self.home.name, **services.env())
        self.process = subprocess.Popen([runner], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True, env=env)
        self.lines = queue.Queue()
        self.events = []
        self.timed_events = []  # (time.monotonic() of arrival, event), for benchmarks
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            self.lines.put((time.monotonic(), json.loads(line)))
        self.lines.put((time.monotonic(), None))

    def send(self, cmd, **args):
        """Starts a command without waiting for it (the runner's "async")."""
        self.process.stdin.write(json.dumps({"cmd": cmd, "args": args, "async": True}, ensure_ascii=False) + "\n")
        self.process.stdin.flush()

    def next_reply(self, timeout=120):
        """The next reply, {"ok":..., "value"/"error":...}; events met on the way are kept."""
        while True:
            at, line = self.lines.get(timeout=timeout)
            if line is None:
                raise RuntimeError("command-runner ended")
            if "event" in line:
                self.events.append(line)
                self.timed_events.append((at, line))
            else:
                return line

    def call(self, cmd, **args):
        self.send(cmd, **args)
        return self.next_reply()

    def sign_in(self):
        reply = self.call("login", credentials=DEMO_CREDENTIALS)
        if not reply.get("ok") or not reply["value"].get("success"):
            raise RuntimeError("sign-in failed: %r" % reply)

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=60)
        self.process.stdout.close()
        self.home.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


def wait_until(condition, timeout=30, what="condition"):
    """Polls `condition` until it gives a true value; fails after `timeout` s."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


class SignedInCase(unittest.TestCase):
    """Tests against one set of stand-ins per class, each test in its own
    folder with its own signed-in command-runner. Subclasses set RUNNER and
    FAKE_SERVICES, and may give the stand-ins arguments (SERVICE_ARGUMENTS)."""
    RUNNER = None
    FAKE_SERVICES = None
    SERVICE_ARGUMENTS = ()

    @classmethod
    def setUpClass(cls):
        cls.services = FakeServices(cls.FAKE_SERVICES, *cls.SERVICE_ARGUMENTS).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.services.__exit__(None, None, None)

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="generation_test_")
        self.services.clear_scripts()
        self.session = Session(self.RUNNER, self.services)
        self.session.sign_in()
        self.services.clear()
        self.services.reset_stats()

    def tearDown(self):
        self.session.close()
        shutil.rmtree(self.dir)

    def charges(self):
        """The charge requests the account stand-in received."""
        return [r for r in self.services.requests() if r["path"].startswith("/api/client_insert")]
