"""The service stand-ins, through their own routes: start and stop, the
recorded requests, the account state machine and scripted answers."""
import http.client
import json
import os
import signal
import socket
import ssl
import subprocess
import sys
import threading
import unittest
import urllib.error
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from fake_services import FakeServices  # noqa: E402

BINARY = sys.argv.pop(1) if len(sys.argv) > 1 else "build/fake-services"
JSON = {"Content-Type": "application/json"}
CHARGE_PATHS = ["/api/client_insertdeductions", "/api/client_insertdeductions_getty",
                "/api/client_insertdeductions_prompt", "/api/client_insertNormalEnhancedDeductions",
                "/api/client_insertdeductions_getty_enhanced"]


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


if __name__ == "__main__":
    unittest.main()
