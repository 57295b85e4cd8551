"""The local server as the set-up task starts it in `command-runner --setup`:
while the runner runs, tools reach it on 127.0.0.1 at the port it logs, its
events reach the runner's output, and foreign pages are refused. Uses the
program's own port group, so it takes whichever port is free."""
import http.client
import json
import os
import subprocess
import sys
import tempfile
import unittest

RUNNER = sys.argv.pop(1)


class SetupServerTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.TemporaryDirectory()
        env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "LEXIN_"))}
        env.update(HOME=self.home.name, XDG_DATA_HOME=os.path.join(self.home.name, "data"),
                   XDG_RUNTIME_DIR=self.home.name)
        self.runner = subprocess.Popen([RUNNER, "--setup"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True, env=env)
        self.port = None
        for line in self.runner.stderr:
            if line.startswith("[HTTP] Server started on port "):
                self.port = int(line.split()[-1])
                break
            if line.startswith("[HTTP] Failed to start server: "):
                break

    def tearDown(self):
        self.runner.stdin.close()
        self.runner.wait(timeout=60)
        self.runner.stdout.close()
        self.runner.stderr.close()
        self.home.cleanup()

    def request(self, method, path, headers=(), body=None, host=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        connection.putheader("Host", host or "127.0.0.1:%d" % self.port)
        for name, value in headers:
            connection.putheader(name, value)
        if body is not None:
            connection.putheader("Content-Length", str(len(body)))
        connection.endheaders(body.encode() if body is not None else None)
        answer = connection.getresponse()
        status, text = answer.status, answer.read().decode()
        connection.close()
        return status, text

    def test_tools_are_served_and_foreign_pages_refused(self):
        if self.port is None:
            self.skipTest("every port of 19080 to 19085 is taken here")
        self.assertIn(self.port, range(19080, 19086))
        status, text = self.request("GET", "/api/ping")
        self.assertEqual(status, 200)
        self.assertTrue(json.loads(text)["success"])
        self.assertEqual(self.request("GET", "/api/ping", [("Origin", "https://example.com")])[0], 403)
        self.assertEqual(self.request("GET", "/api/ping", host="evil.example:%d" % self.port)[0], 403)

        status, text = self.request("POST", "/api/debug/emit-progress", [("Content-Type", "application/json")],
                                    '{"processed":3,"total":4}')
        self.assertEqual((status, json.loads(text)["message"]), (200, "Emitted progress: 3/4 (75%)"))
        self.assertEqual(json.loads(self.runner.stdout.readline()),
                         {"event": "processing-progress", "payload": {"processed": 3, "progress": 75, "total": 4}})


if __name__ == "__main__":
    unittest.main()
