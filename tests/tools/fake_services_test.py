"""The service stand-ins, through their own routes: start and stop, the
recorded requests, the account state machine, scripted answers and the
generation service."""
import base64
import ctypes
import http.client
import io
import json
import os
import signal
import socket
import ssl
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from fake_services import FakeServices  # noqa: E402

BINARY = sys.argv.pop(1) if len(sys.argv) > 1 else "build/fake-services"
JSON = {"Content-Type": "application/json"}
CHARGE_PATHS = ["/api/client_insertdeductions", "/api/client_insertdeductions_getty",
                "/api/client_insertdeductions_prompt", "/api/client_insertNormalEnhancedDeductions",
                "/api/client_insertdeductions_getty_enhanced"]


HERE = os.path.dirname(os.path.abspath(__file__))
with open(os.path.join(HERE, "..", "..", "tools", "fake-services", "answers.json"), encoding="utf-8") as answers_file:
    ANSWERS = json.load(answers_file)

# Path, function name, whether the body carries preinput, group of answers.json.
MODES = [("/normal", "chinesegetkeywords", True, "normal"), ("/getty", "ruruzuradadoduvur1", True, "getty"),
         ("/prompt", "getprompt", False, "prompt"), ("/normalEnhanced", "chinesegetkeywords", True, "normal"),
         ("/gettyEnhanced", "ruruzuradadoduvur1", True, "getty")]

CHINESE_CATEGORIES = {"自然", "建筑", "节日", "商务", "医疗", "科技", "教育", "食物", "物体", "人物", "运动", "动物", "艺术",
                      "工业", "标识", "背景", "户外", "运输", "科学", "宗教", "时尚", "抽象", "复古", "室内", "其它"}
ADOBE_CATEGORIES = {"Animals", "Buildings and Architecture", "Business", "Drinks", "The Environment", "States of Mind",
                    "Food", "Graphic Resources", "Hobbies and Leisure", "Industry", "Landscapes", "Lifestyle", "People",
                    "Plants and Flowers", "Culture and Religion", "Science", "Social Issues", "Sports", "Technology",
                    "Transport", "Travel"}
SHUTTERSTOCK_CATEGORIES = {"Abstract", "Animals/Wildlife", "The Arts", "Backgrounds/Textures", "Beauty/Fashion",
                           "Buildings/Landmarks", "Business/Finance", "Celebrities", "Education", "Food and Drink",
                           "Healthcare/Medical", "Holidays", "Illustrations/Clip-Art", "Industrial", "Interiors",
                           "Miscellaneous", "Nature", "Objects", "Parks/Outdoor", "People", "Religion", "Science",
                           "Signs/Symbols", "Sports/Recreation", "Technology", "Transportation", "Vintage"}


def picture(width=64, height=48, kind="JPEG", colour=(200, 30, 30)):
    out = io.BytesIO()
    Image.new("RGB", (width, height), colour).save(out, kind)
    return base64.b64encode(out.getvalue()).decode()


def generation_body(function="chinesegetkeywords", preinput=True, **changes):
    body = {"base64Image": picture(), "filename": "a.jpg", "function": function, "imageType": "image/jpeg",
            "userid": "1001"}
    if preinput:
        body["preinput"] = ""
    body.update(changes)
    return json.dumps({k: v for k, v in body.items() if v is not None}, sort_keys=True, separators=(",", ":"),
                      ensure_ascii=False)


def wait_for(condition, what):
    deadline = time.monotonic() + 30
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("gave up waiting for " + what)
        time.sleep(0.02)


def server_side_of(pid, client_address):
    """A copy of the socket through which process `pid` serves the connection
    from `client_address`, taken with pidfd_getfd."""
    libc = ctypes.CDLL(None, use_errno=True)
    pidfd_getfd = 438  # the same number on every architecture that has it
    pidfd = os.pidfd_open(pid)
    try:
        for name in os.listdir("/proc/%d/fd" % pid):
            try:
                if not os.readlink("/proc/%d/fd/%s" % (pid, name)).startswith("socket:"):
                    continue
            except FileNotFoundError:
                continue
            descriptor = libc.syscall(pidfd_getfd, pidfd, int(name), 0)
            if descriptor < 0:
                raise OSError(ctypes.get_errno(), "pidfd_getfd")
            copy = socket.socket(fileno=descriptor)
            try:
                if copy.family == socket.AF_INET and copy.getpeername() == client_address:
                    return copy
            except OSError:
                pass
            copy.close()
    finally:
        os.close(pidfd)
    raise AssertionError("no socket of process %d serves %r" % (pid, client_address))


def sign_in(services, email="demo@example.com", password="demo"):
    status, text = services.call("POST", "/auth/login", json.dumps({"email": email, "password": password}), JSON)
    return status, json.loads(text)


def bearer(token):
    return {"Authorization": "Bearer " + token, **JSON}


class StartAndStop(unittest.TestCase):
    def test_first_line_names_origin_and_authority_and_end_of_input_stops(self):
        process = subprocess.Popen([BINARY], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = process.stdout.readline()
        self.assertRegex(line, r"^origin=https://127\.0\.0\.1:\d+ ca=/\S+/ca\.pem\n$")
        ca = line.split("ca=")[1].strip()
        self.assertTrue(os.path.isfile(ca))
        process.stdin.close()
        self.assertEqual(process.wait(timeout=30), 0)
        self.assertEqual(process.stdout.read(), "")
        process.stdout.close()
        self.assertFalse(os.path.exists(os.path.dirname(ca)))

    def test_a_termination_signal_stops_cleanly(self):
        for stop in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(stop=stop):
                process = subprocess.Popen([BINARY], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
                ca = process.stdout.readline().split("ca=")[1].strip()
                process.send_signal(stop)
                self.assertEqual(process.wait(timeout=30), 0)
                self.assertFalse(os.path.exists(os.path.dirname(ca)))
                process.stdin.close()
                process.stdout.close()

    def test_only_its_own_authority_is_trusted(self):
        with FakeServices(BINARY) as services:
            host, port = services.origin.removeprefix("https://").split(":")
            for name in ("127.0.0.1", "localhost"):
                with services.context.wrap_socket(socket.create_connection((host, int(port))),
                                                  server_hostname=name) as tls:
                    self.assertTrue(tls.version())
            with self.assertRaises(ssl.SSLCertVerificationError):
                ssl.create_default_context().wrap_socket(socket.create_connection((host, int(port))),
                                                         server_hostname=host)

    def test_a_missing_users_file_is_refused(self):
        result = subprocess.run([BINARY, "--users", "/nonexistent/users.json"], stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, "")
        self.assertIn("/nonexistent/users.json", result.stderr)

    def test_a_kept_state_carries_sign_ins_and_balances_to_the_next_run(self):
        with tempfile.TemporaryDirectory() as folder:
            kept = os.path.join(folder, "state.json")
            with FakeServices(BINARY, "--state", kept) as services:
                _, login = sign_in(services)
                services.call("POST", CHARGE_PATHS[0], '{"filename":"a.jpg","userid":"1001"}',
                              bearer(login["token"]))
            self.assertEqual(stat.S_IMODE(os.stat(kept).st_mode), 0o600)
            with FakeServices(BINARY, "--state", kept) as services:
                status, text = services.call("POST", "/api/client_getbalance", "{}", bearer(login["token"]))
                self.assertEqual((status, json.loads(text)["data"]["balance"]), (200, 499))
                self.assertEqual(sign_in(services)[0], 200)


class Services(unittest.TestCase):
    def setUp(self):
        self.services = FakeServices(BINARY).__enter__()
        self.addCleanup(self.services.__exit__, None, None, None)


class Recording(Services):
    def test_requests_are_recorded_in_order_with_lower_case_headers(self):
        host, port = self.services.origin.removeprefix("https://").split(":")
        connection = http.client.HTTPSConnection(host, int(port), context=self.services.context)
        connection.putrequest("POST", "/some/where?a=1&b=2", skip_accept_encoding=True)
        connection.putheader("X-Twice", "one")
        connection.putheader("X-Twice", "two")
        connection.putheader("Content-Length", "8")
        connection.endheaders(b"raw \xc3\xa9 \x7b")
        connection.getresponse().read()
        connection.close()
        self.services.call("GET", "/second")
        got = self.services.requests()
        self.assertEqual([(r["method"], r["path"]) for r in got], [("POST", "/some/where"), ("GET", "/second")])
        first = got[0]
        self.assertEqual(first["query"], "a=1&b=2")
        self.assertEqual(first["body"], "raw é {")
        self.assertEqual(first["headers"]["x-twice"], ["one", "two"])
        self.assertEqual(first["headers"]["content-length"], "8")
        self.assertNotIn("remote_addr", first["headers"])

    def test_the_log_keeps_the_latest_requests_within_its_capacity(self):
        # 24 MiB of requests against a log of 16 MiB: a long demo does not fill the memory.
        body = "x" * (1 << 20)
        for i in range(24):
            self.services.call("POST", "/large/%d" % i, body, JSON)
        got = self.services.requests()
        paths = [r["path"] for r in got]
        self.assertTrue(12 <= len(paths) < 24, len(paths))
        self.assertEqual(paths, ["/large/%d" % i for i in range(24 - len(paths), 24)], "the newest, in order")
        self.assertEqual(got[-1]["body"], body)

    def test_control_requests_are_not_recorded_and_delete_forgets(self):
        self.services.call("GET", "/anything")
        self.services.stats()
        self.assertEqual(len(self.services.requests()), 1)
        self.services.clear()
        self.assertEqual(self.services.requests(), [])


class AccountStateMachine(Services):
    def test_sign_in_gives_a_new_token_each_time_and_the_user_record(self):
        status, first = sign_in(self.services)
        _, second = sign_in(self.services)
        self.assertEqual(status, 200)
        self.assertNotEqual(first["token"], second["token"])
        self.assertEqual(first["user"]["email"], "demo@example.com")
        self.assertEqual(first["user"]["userid"], 1001)
        tokens = self.services.state()["users"]["demo@example.com"]["tokens"]
        self.assertEqual(tokens, [first["token"], second["token"]])

    def test_refused_sign_ins_carry_no_token(self):
        for body in ({"email": "demo@example.com", "password": "wrong"},
                     {"email": "nobody@example.com", "password": "demo"}, {"email": "demo@example.com"}):
            with self.subTest(body=body):
                status, text = self.services.call("POST", "/auth/login", json.dumps(body), JSON)
                self.assertIn(status, (400, 401))
                self.assertNotIn("token", json.loads(text))
        self.assertEqual(self.services.state()["users"]["demo@example.com"]["tokens"], [])

    def test_balance_record_points_generation_at_the_stand_ins(self):
        _, login = sign_in(self.services)
        status, text = self.services.call("POST", "/api/client_getbalance", '{"version":"1.0.9"}',
                                          bearer(login["token"]))
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(text), {
            "status": 200, "message": "success",
            "data": {"balance": 500, "getuncountedfee": 0, "isoverdue": 0, "serverlessurl": self.services.origin,
                     "serverlessurl_for_version": None, "single_client_maximum_concurrent_quantity": 15}})

    def test_calls_without_a_known_token_are_refused(self):
        cases = [("POST", "/api/client_getbalance", {}), ("POST", "/api/client_getbalance", bearer("nope")),
                 ("GET", "/api/client_authenticateToken", {}), ("POST", CHARGE_PATHS[0], bearer("nope"))]
        for method, path, headers in cases:
            with self.subTest(path=path, headers=headers):
                _, text = self.services.call(method, path, '{"filename":"a.jpg","userid":"1001"}', headers)
                self.assertEqual(json.loads(text), {"message": "Invalid token", "status": 401})
        self.assertEqual(self.services.state()["users"]["demo@example.com"]["balance"], 500)

    def test_each_charge_lowers_the_balance_by_one(self):
        _, login = sign_in(self.services)
        body = '{"filename":"a.jpg","userid":"1001"}'
        for path in CHARGE_PATHS:
            self.assertEqual(self.services.call("POST", path, body, bearer(login["token"]))[0], 200)
        user = self.services.state()["users"]["demo@example.com"]
        self.assertEqual(user["balance"], 500 - len(CHARGE_PATHS))
        self.assertEqual([c["path"] for c in user["charges"]], CHARGE_PATHS)
        self.assertEqual(user["charges"][0]["body"], {"filename": "a.jpg", "userid": "1001"})

    def test_token_check_and_latest_version(self):
        _, login = sign_in(self.services)
        _, text = self.services.call("GET", "/api/client_authenticateToken", None,
                                     {"Authorization": "Bearer " + login["token"]})
        self.assertEqual(json.loads(text), {"status": 200, "message": "success", "data": {"userid": 1001}})
        _, text = self.services.call("POST", "/api/client_getsetting_latestclientversion", b"", JSON)
        self.assertEqual(json.loads(text)["data"], {"latestclientversion": "1.0.9"})

    def test_state_changes_show_in_the_balance_record(self):
        _, login = sign_in(self.services)
        changed = self.services.set_state(email="demo@example.com", balance=3, overdue=1, getuncountedfee=7,
                                          serverlessurl_for_version=" `https://example.invalid` ")
        self.assertEqual((changed["balance"], changed["overdue"]), (3, 1))
        _, text = self.services.call("POST", "/api/client_getbalance", "{}", bearer(login["token"]))
        data = json.loads(text)["data"]
        self.assertEqual((data["balance"], data["isoverdue"], data["getuncountedfee"]), (3, 1, 7))
        self.assertEqual(data["serverlessurl_for_version"], " `https://example.invalid` ")

    def test_bad_state_changes_are_refused(self):
        for values in ({"email": "nobody@example.com", "balance": 1}, {"email": "demo@example.com", "balance": "1"},
                       {"email": "demo@example.com", "colour": 1}, {"balance": 1}):
            with self.subTest(values=values), self.assertRaises(RuntimeError):
                self.services.set_state(**values)


class ScriptedAnswers(Services):
    def test_a_scripted_answer_replaces_the_state_machine_once_by_default(self):
        self.services.script(path="/api/client_getsetting_latestclientversion", status=503, body="busy",
                             content_type="text/plain")
        first = self.services.call("POST", "/api/client_getsetting_latestclientversion", b"", JSON)
        second = self.services.call("POST", "/api/client_getsetting_latestclientversion", b"", JSON)
        self.assertEqual(first, (503, "busy"))
        self.assertEqual(second[0], 200)

    def test_answers_are_used_in_queue_order_and_times_repeats(self):
        self.services.script(path="/x", body="a", times=2)
        self.services.script(path="/x", body="b")
        got = [self.services.call("GET", "/x")[1] for _ in range(4)]
        self.assertEqual(got[:3], ["a", "a", "b"])
        self.assertEqual(json.loads(got[3])["status"], 404)

    def test_named_answers(self):
        _, login = sign_in(self.services)
        good_status, good = self.services.call("POST", "/api/client_getbalance", "{}", bearer(login["token"]))
        cases = [
            ({"answer": "good", "status": 500}, 500, good),
            ({"answer": "html"}, 502, None),
            ({"answer": "refusal"}, 401, '{"message":"Refused","status":401}'),
            ({"answer": "duplicate_keys"}, 200, '{"data":' + json.dumps(json.loads(good)["data"], separators=(",", ":"))
             + "," + good[1:]),
        ]
        for script, status, body in cases:
            with self.subTest(script=script):
                self.services.script(path="/api/client_getbalance", **script)
                got_status, got = self.services.call("POST", "/api/client_getbalance", "{}", bearer(login["token"]))
                self.assertEqual(got_status, status)
                if body is None:
                    self.assertIn("<html>", got)
                else:
                    self.assertEqual(got, body)

    def test_a_good_answer_under_a_fault_still_moves_the_state(self):
        _, login = sign_in(self.services)
        self.services.script(path=CHARGE_PATHS[0], answer="good", close=True)
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError, urllib.error.URLError)):
            self.services.call("POST", CHARGE_PATHS[0], '{"filename":"a.jpg","userid":"1001"}',
                               bearer(login["token"]))
        self.assertEqual(self.services.state()["users"]["demo@example.com"]["balance"], 499)

    def test_a_scripted_body_does_not_move_the_state(self):
        _, login = sign_in(self.services)
        self.services.script(path=CHARGE_PATHS[0], body='{"status":200,"message":"ok"}')
        self.services.call("POST", CHARGE_PATHS[0], '{"filename":"a.jpg","userid":"1001"}', bearer(login["token"]))
        self.assertEqual(self.services.state()["users"]["demo@example.com"]["balance"], 500)

    def test_truncated_body_keeps_the_full_length_header(self):
        self.services.script(path="/t", body="0123456789", truncate=4)
        host, port = self.services.origin.removeprefix("https://").split(":")
        connection = http.client.HTTPSConnection(host, int(port), context=self.services.context)
        connection.request("GET", "/t")
        reply = connection.getresponse()
        self.assertEqual(reply.getheader("Content-Length"), "10")
        with self.assertRaises(http.client.IncompleteRead) as raised:
            reply.read()
        self.assertEqual(raised.exception.partial, b"0123")
        connection.close()

    def test_a_closed_connection_gives_no_answer_at_all(self):
        self.services.script(path="/c", close=True)
        with self.assertRaises(http.client.RemoteDisconnected):
            self.services.call("GET", "/c")
        self.assertEqual(self.services.requests()[-1]["path"], "/c")

    def test_a_slow_answer_outlasts_a_short_client_limit(self):
        self.services.script(path="/slow", body="late", delay_ms=600000)
        with self.assertRaises((TimeoutError, socket.timeout, urllib.error.URLError)):
            urllib.request.urlopen(self.services.origin + "/slow", context=self.services.context, timeout=0.5)

    def test_clearing_the_scripts(self):
        self.services.script(path="/x", body="scripted")
        self.services.clear_scripts()
        self.assertEqual(self.services.call("GET", "/x")[0], 404)

    def test_bad_scripts_are_refused(self):
        for script in ({"status": 500}, {"path": "/x", "times": 0}, {"path": "/x", "body": "a", "answer": "good"},
                       {"path": "/x", "answer": "no-such-answer"}, {"path": "/x", "colour": 1},
                       {"path": "/x", "close": "yes"}):
            with self.subTest(script=script), self.assertRaises(RuntimeError):
                self.services.script(**script)


class GenerationService(Services):
    def setUp(self):
        super().setUp()
        _, login = sign_in(self.services)
        self.headers = bearer(login["token"])

    def generate(self, path, body):
        status, text = self.services.call("POST", path, body, self.headers)
        return status, json.loads(text)

    def test_each_mode_answers_its_first_good_answer_as_a_json_text(self):
        for path, function, preinput, group in MODES:
            with self.subTest(path=path):
                status, answer = self.generate(path, generation_body(function, preinput))
                self.assertEqual((status, answer["message"]), (200, "success"))
                self.assertIsInstance(answer["result"], str)
                self.assertEqual(json.loads(answer["result"]), ANSWERS[group][0])

    def test_good_answers_are_plausible(self):
        for value in ANSWERS["normal"]:
            self.assertGreaterEqual(len(value["title_en"].split()), 5)
            self.assertTrue(any("\u4e00" <= c <= "\u9fff" for c in value["title_cn"] + value["description_cn"]))
            self.assertLessEqual(len(set(value["keywords_en"])), 49)
            self.assertLessEqual(len(set(value["keywords_cn"])), 30)
            self.assertTrue(set(value["keykeywords_cn"]) & set(value["keywords_cn"]))
        for value in ANSWERS["normal"] + ANSWERS["getty"]:
            self.assertLessEqual(set(value["zovirud_category"]), CHINESE_CATEGORIES)
            self.assertIn(value["adobe_category"], ADOBE_CATEGORIES)
            self.assertIn(value["shutterstock_category"], SHUTTERSTOCK_CATEGORIES)
        for value in ANSWERS["getty"]:
            self.assertLessEqual(len(value["keywords"]), 49)
        for value in ANSWERS["prompt"]:
            self.assertEqual(sorted(value), ["prompt%d" % i for i in range(1, 6)])

    def test_requests_that_break_the_rules_are_refused_without_a_result(self):
        good = json.loads(generation_body())
        cases = [
            ("/normal", generation_body(function="getprompt"), "function"),
            ("/prompt", generation_body(function="getprompt"), "members"),
            ("/normal", generation_body(preinput=False), "members"),
            ("/normal", generation_body(extra="x"), "members"),
            ("/normal", generation_body(userid=1001), "not a text"),
            ("/normal", generation_body(imageType="image/png"), "imageType"),
            ("/normal", generation_body(filename=""), "filename"),
            ("/normal", generation_body(userid="1002"), "userid"),
            ("/normal", generation_body(base64Image=picture(kind="PNG")), "JPEG"),
            ("/normal", generation_body(base64Image=picture(385, 20)), "385x20"),
            ("/normal", generation_body(base64Image=picture(20, 385)), "20x385"),
            ("/normal", generation_body(base64Image=picture()[:-40]), "JPEG"),
            ("/normal", generation_body(base64Image=picture()[:76] + "\n" + picture()[76:]), "Base64"),
            ("/normal", generation_body(base64Image=picture().replace("/", "_")), "Base64"),
            ("/normal", json.dumps(good, separators=(",", ":")).replace('{"base64Image"', '{"userid":"1001","base64Image"'),
             "twice"),
            ("/normal", json.dumps(dict(reversed(list(good.items())))), "order"),
            ("/normal", "[]", "object"),
            ("/normal", "{", "not JSON"),
        ]
        for path, body, reason in cases:
            with self.subTest(reason=reason, path=path):
                status, answer = self.generate(path, body)
                self.assertIn(status, (400, 403))
                self.assertNotIn("result", answer)
                self.assertIn(reason, answer["message"])

    def test_a_picture_at_the_limit_passes(self):
        status, _ = self.generate("/normal", generation_body(base64Image=picture(384, 384)))
        self.assertEqual(status, 200)

    def test_generation_needs_a_known_token(self):
        for headers in ({}, bearer("nope")):
            with self.subTest(headers=headers):
                status, text = self.services.call("POST", "/normal", generation_body(), headers)
                self.assertEqual(status, 401)
                self.assertNotIn("result", json.loads(text))

    def test_named_bad_answers(self):
        normal = ANSWERS["normal"][0]

        def value(answer):
            return json.loads(answer["result"])

        cases = [
            ("duplicates", lambda a: value(a)["keywords_en"] == normal["keywords_en"] * 2
             and value(a)["keywords_cn"] == normal["keywords_cn"] * 2),
            ("non_text_items", lambda a: [k for k in value(a)["keywords_en"] if isinstance(k, str)]
             == normal["keywords_en"] and len(value(a)["keywords_en"]) > len(normal["keywords_en"])),
            ("too_many_keywords", lambda a: len(set(value(a)["keywords_en"])) == 60
             and len(set(value(a)["keywords_cn"])) == 60),
            ("short_title", lambda a: value(a)["title_en"] == " ".join(normal["title_en"].split()[:3])),
            ("wrong_categories", lambda a: value(a)["adobe_category"] not in ADOBE_CATEGORIES
             and value(a)["shutterstock_category"] not in SHUTTERSTOCK_CATEGORIES
             and not set(value(a)["zovirud_category"]) & CHINESE_CATEGORIES),
            ("object_result", lambda a: a["result"] == normal),
            ("empty_result", lambda a: a["result"] == "{}"),
            ("null_result", lambda a: a["result"] is None),
            ("array_result", lambda a: a["result"] == [normal]),
            ("number_result", lambda a: a["result"] == 42),
            ("text_result", lambda a: isinstance(a["result"], str) and not a["result"].startswith("{")),
        ]
        for name, holds in cases:
            with self.subTest(answer=name):
                self.services.script(path="/normal", answer=name)
                status, answer = self.generate("/normal", generation_body())
                self.assertEqual((status, answer["message"]), (200, "success"))
                self.assertTrue(holds(answer), answer)

    def test_a_good_body_inside_an_error_status(self):
        _, good = self.services.call("POST", "/getty", generation_body("ruruzuradadoduvur1"), self.headers)
        self.services.script(path="/getty", answer="good", status=500)
        self.assertEqual(self.services.call("POST", "/getty", generation_body("ruruzuradadoduvur1"), self.headers),
                         (500, good))

    def test_generation_answers_are_not_for_account_paths(self):
        with self.assertRaises(RuntimeError):
            self.services.script(path="/api/client_getbalance", answer="null_result")


class GenerationLoad(unittest.TestCase):
    def test_peak_in_flight_counts_requests_answered_at_once(self):
        with FakeServices(BINARY, "--latency-ms", "600000") as services:
            _, login = sign_in(services)
            calls = [threading.Thread(target=services.call, args=("POST", path, generation_body(function, preinput),
                                                                  bearer(login["token"])))
                     for path, function, preinput, _ in MODES[:3]]
            for call in calls:
                call.start()
            wait_for(lambda: services.stats()["generation_in_flight"] == 3, "three requests in flight")
            self.assertEqual(services.stats(), {"generation_in_flight": 3, "generation_peak_in_flight": 3,
                                                "generation_requests": 3})
            services.reset_stats()
            self.assertEqual(services.stats()["generation_requests"], 0)
        for call in calls:
            call.join()

    def test_a_hundred_requests_are_answered_at_once_and_the_account_service_still_answers(self):
        # The program's batch keeps 100 generation requests in flight, each on
        # a connection of its own, beside its account calls.
        with FakeServices(BINARY, "--latency-ms", "600000") as services:
            _, login = sign_in(services)
            body = generation_body()
            calls = [threading.Thread(target=services.call, args=("POST", "/normal", body, bearer(login["token"])))
                     for _ in range(100)]
            for call in calls:
                call.start()
            wait_for(lambda: services.stats()["generation_in_flight"] == 100, "a hundred requests in flight")
            status, text = services.call("POST", "/api/client_getbalance", "{}", bearer(login["token"]))
            self.assertEqual((status, json.loads(text)["data"]["balance"]), (200, 500))
        for call in calls:
            call.join()

    def test_answers_are_sent_without_waiting_for_acknowledgements(self):
        # An answer written in two parts would otherwise wait for the client's
        # delayed acknowledgement of the first: 40 ms on every call.
        with FakeServices(BINARY) as services:
            host, port = services.origin.removeprefix("https://").split(":")
            connection = http.client.HTTPSConnection(host, int(port), context=services.context)
            connection.request("GET", "/__stats")
            connection.getresponse().read()
            served = server_side_of(services.process.pid, connection.sock.getsockname())
            with served:
                self.assertEqual(served.getsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY), 1)
            connection.close()

    def test_demo_answers_follow_the_picture(self):
        with FakeServices(BINARY, "--demo", "--latency-ms", "0") as services:
            _, login = sign_in(services)

            def title(colour):
                body = generation_body(base64Image=picture(colour=colour))
                return json.loads(json.loads(services.call("POST", "/normal", body, bearer(login["token"]))[1])
                                  ["result"])["title_en"]

            colours = [(i * 20, 255 - i * 20, 90) for i in range(12)]
            titles = [title(colour) for colour in colours]
            self.assertGreater(len(set(titles)), 1)
            self.assertEqual(title(colours[5]), titles[5])
            self.assertLessEqual(set(titles), {a["title_en"] for a in ANSWERS["normal"]})


if __name__ == "__main__":
    unittest.main()
