"""page-host serves only its own page: foreign Hosts and Origins, POSTs
that are not JSON and requests to its own routes without the run's key are
refused, deep arguments get a failure reply, pictures go only to the page and
only from the opened library, and the host keeps serving."""
import http.client
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

from PIL import Image

PAGE_HOST = sys.argv.pop(1) if len(sys.argv) > 1 else "build/page-host"


class PageHostTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.TemporaryDirectory()
        env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "LEXIN_"))}
        env.update(HOME=cls.home.name, XDG_DATA_HOME=os.path.join(cls.home.name, "data"))
        cls.host = subprocess.Popen([PAGE_HOST], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                                    env=env)
        line = cls.host.stdout.readline()
        match = re.fullmatch(r"page-host listening on http://127\.0\.0\.1:(\d+) key ([0-9a-f]{64})\n", line)
        assert match, line
        cls.port = int(match[1])
        cls.key = match[2]

    @classmethod
    def tearDownClass(cls):
        cls.host.terminate()
        cls.host.wait(timeout=30)
        cls.home.cleanup()

    def request(self, method, path, body=None, headers=None, decode=True):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        sent = {"Host": f"127.0.0.1:{self.port}", "Cookie": f"page_host_key={self.key}"}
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
        answer = (response.status, response.read())
        connection.close()
        return answer[0], answer[1].decode(errors="replace") if decode else answer[1]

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

    def test_its_own_routes_want_the_key_of_this_run(self):
        dialog = '{"folder":"/"}'
        routes = [
            ("POST", "/__host/invoke", '{"cmd":"get_app_version","args":{}}'),
            ("POST", "/__host/dialog", dialog),
            ("POST", "/__host/emit", '{"event":"x","payload":1}'),
            ("GET", "/__host/events", None),
            ("GET", "/__host/asset/" + urllib.parse.quote("/etc/passwd", safe=""), None),
            ("GET", "/__host/unknown", None),
        ]
        wrong = "0" * 64
        without_key = [
            None,
            f"page_host_key={wrong}",
            f"page_host_key={self.key[:-1]}",
            f"page_host_key={self.key}0",
            f"other={self.key}",
            f"page_host_key_x={self.key}",
        ]
        for method, path, body in routes:
            for cookie in without_key:
                with self.subTest(path=path, cookie=cookie):
                    status, text = self.request(method, path, body,
                                                {"Cookie": cookie, "Sec-Fetch-Site": "same-origin"})
                    self.assertEqual((status, text), (403, "refused: not this run's key\n"))
        # The page's own files are no secret; the key may stand among other cookies.
        self.assertEqual(self.request("GET", "/index.html", headers={"Cookie": None})[0], 200)
        self.assertEqual(self.invoke('{"cmd":"get_app_version","args":{}}',
                                     {"Cookie": f"a=1; page_host_key={self.key}; b=2"}),
                         (200, '{"ok":true,"value":"1.0.9"}'))

    def asset(self, path, headers):
        return self.request("GET", "/__host/asset/" + urllib.parse.quote(path, safe=""), headers=headers,
                            decode=False)

    def test_pictures_go_only_to_its_own_page_and_only_from_the_opened_library(self):
        folder = os.path.join(self.home.name, "pictures")
        outside = os.path.join(self.home.name, "elsewhere")
        os.makedirs(folder)
        os.makedirs(outside)
        shown = os.path.join(folder, "shown.jpg")
        # Noise, so the picture is many of the pieces it is streamed in.
        Image.effect_noise((1200, 900), 90).convert("RGB").save(shown, "JPEG", quality=95)
        self.assertGreater(os.path.getsize(shown), 4 * 64 * 1024)
        Image.new("RGB", (8, 6), (20, 120, 40)).save(os.path.join(outside, "other.png"), "PNG")
        secret = os.path.join(outside, "secret.txt")
        with open(secret, "w") as f:
            f.write("the secret text\n")
        os.symlink(secret, os.path.join(folder, "secret.png"))
        self.assertEqual(self.request("POST", "/__host/dialog", json.dumps({"folder": folder}))[0], 204)
        status, text = self.invoke('{"cmd":"open_folder","args":{}}')
        files = json.loads(text)["value"]["imageFiles"]
        self.assertEqual(sorted(files), [os.path.join(folder, "secret.png"), shown], text)
        status, text = self.invoke(json.dumps({"cmd": "get_iptc", "args": {"filePaths": files}}))
        self.assertEqual(status, 200, text)
        row = json.loads(self.invoke(json.dumps({"cmd": "get_single_file_by_path",
                                                 "args": {"filepath": os.path.join(folder, "secret.png")}}))[1])
        self.assertEqual(row["value"]["file"], "secret.png", "the link is a row of the library")

        own_page = {"Sec-Fetch-Site": "same-origin", "Sec-Fetch-Dest": "image"}
        with open(shown, "rb") as f:
            self.assertEqual(self.asset(shown, own_page), (200, f.read()))
        cases = [
            # path, headers, status
            (shown, {}, 403),  # a local process, or a page that sends no Fetch metadata
            (shown, {"Sec-Fetch-Site": "cross-site"}, 403),
            (shown, {"Sec-Fetch-Site": "same-site"}, 403),
            (shown, {"Sec-Fetch-Site": "none"}, 403),  # typed into the address bar
            (os.path.join(outside, "other.png"), {}, 403),
            (os.path.join(outside, "other.png"), own_page, 404),  # not a row of the library
            (os.path.join(folder, "secret.png"), {}, 403),
            (os.path.join(folder, "secret.png"), own_page, 404),  # a row, but a link to no picture
            (secret, own_page, 404),
            ("/etc/passwd", own_page, 404),
        ]
        for path, headers, status in cases:
            with self.subTest(path=path, headers=headers):
                answer = self.asset(path, headers)
                self.assertEqual(answer[0], status, answer)
                self.assertNotIn(b"secret text", answer[1])
        self.assert_still_serving()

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
