"""page-host serves only its own page: foreign Hosts and Origins and POSTs
that are not JSON are refused, deep arguments get a failure reply, and the
host keeps serving."""
import http.client
import json
import subprocess
import sys
import unittest

PAGE_HOST = sys.argv.pop(1) if len(sys.argv) > 1 else "build/page-host"


class PageHostTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.host = subprocess.Popen([PAGE_HOST], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = cls.host.stdout.readline()
        prefix = "page-host listening on http://127.0.0.1:"
        assert line.startswith(prefix), line
        cls.port = int(line[len(prefix):])

    @classmethod
    def tearDownClass(cls):
        cls.host.terminate()
        cls.host.wait(timeout=30)

    def request(self, method, path, body=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        sent = {"Host": f"127.0.0.1:{self.port}"}
        if body is not None:
            sent["Content-Type"] = "application/json"
        sent.update(headers or {})
        connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
        for name, value in sent.items():
            if value is not None:
                connection.putheader(name, value)
        data = body.encode() if body is not None else None
        if data is not None:
            connection.putheader("Content-Length", str(len(data)))
        connection.endheaders(data)
        response = connection.getresponse()
        answer = (response.status, response.read().decode())
        connection.close()
        return answer

    def invoke(self, body, headers=None):
        return self.request("POST", "/__host/invoke", body, headers)

    def assert_still_serving(self):
        self.assertEqual(self.invoke('{"cmd":"get_app_version","args":{}}'), (200, '{"ok":true,"value":"1.0.9"}'))

    def test_only_its_own_page_is_served(self):
        own = f"http://127.0.0.1:{self.port}"
        dialog = '{"save":"/tmp/victim.csv"}'
        refused = [
            ("POST", "/__host/invoke", '{"cmd":"get_app_version"}', {"Origin": "https://evil.example"}),
            ("POST", "/__host/dialog", dialog, {"Origin": "null"}),
            ("POST", "/__host/dialog", dialog, {"Origin": f"http://127.0.0.1:{self.port + 1}"}),
            ("POST", "/__host/invoke", '{"cmd":"get_app_version"}', {"Host": f"evil.example:{self.port}"}),
            ("GET", "/index.html", None, {"Host": "evil.example"}),
            ("GET", "/__host/events", None, {"Host": None}),
            ("POST", "/__host/dialog", dialog, {"Content-Type": "text/plain"}),
            ("POST", "/__host/invoke", '{"cmd":"get_app_version"}', {"Content-Type": None}),
            ("POST", "/__host/emit", '{"event":"x","payload":1}', {"Content-Type": "application/x-www-form-urlencoded"}),
        ]
        for method, path, body, headers in refused:
            status, text = self.request(method, path, body, headers)
            self.assertEqual(status, 403, (method, path, headers, text))
            self.assertTrue(text.startswith("refused: "), text)
        self.assertEqual(self.invoke('{"cmd":"get_app_version"}', {"Origin": own})[0], 200)
        self.assertEqual(self.invoke('{"cmd":"get_app_version"}',
                                     {"Content-Type": "application/json; charset=utf-8"})[0], 200)
        self.assertEqual(self.request("GET", "/index.html")[0], 200)

    def test_deep_or_malformed_bodies_are_refused_and_it_keeps_serving(self):
        deep = "[" * 100000 + "]" * 100000
        for body in ('{"cmd":"get_iptc","args":{"filePaths":' + deep + '}}',
                     '{"event":"x","payload":' + deep + '}',
                     '{"cmd":1}', "not json"):
            for path in ("/__host/invoke", "/__host/emit"):
                status, _ = self.request("POST", path, body)
                self.assertEqual(status, 400, (path, body[:40]))
        status, text = self.invoke('{"cmd":"get_iptc","args":{"filePaths":' + "[" * 100000 + "]" * 100000 + '}}')
        self.assertEqual((status, json.loads(text)),
                         (400, {"ok": False, "error": "page-host: arguments nested deeper than 32 levels"}))
        self.assert_still_serving()


if __name__ == "__main__":
    unittest.main()
