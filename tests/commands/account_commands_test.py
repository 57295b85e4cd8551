"""The account commands through command-runner against the service stand-ins
(build/fake-services): sign-in, balance, sign-out, token check, version. Each
runner starts without a session bus, so the token store uses the token file.

    account_commands_test.py COMMAND_RUNNER FAKE_SERVICES"""
import json
import os
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from fake_services import FakeServices  # noqa: E402

RUNNER = sys.argv.pop(1)
FAKES = sys.argv.pop(1)

DEMO = {"email": "demo@example.com", "password": "demo"}
CANARY_PASSWORD = "CANARY-pass-7d1f"
CANARY_TOKEN = "CANARY-token-93ab"


def call(cmd, **args):
    return json.dumps({"cmd": cmd, "args": args})


class AccountCommandsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.services = FakeServices(FAKES).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.services.__exit__(None, None, None)

    def setUp(self):
        self.services.clear()
        self.services.clear_scripts()
        self.home = tempfile.TemporaryDirectory()
        self.data = os.path.join(self.home.name, "data", "com.brelvanto.lexinharbour")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "LEXIN_"))}
        self.env.update(HOME=self.home.name, XDG_DATA_HOME=os.path.join(self.home.name, "data"),
                        XDG_RUNTIME_DIR=self.home.name, **self.services.env())
        self.output = []  # everything every runner wrote, for the canary search

    def tearDown(self):
        self.home.cleanup()

    def run_commands(self, *requests, env=None):
        """Replies as JSON values, one per request; the runner starts with --setup."""
        done = subprocess.run([RUNNER, "--setup"], input="\n".join(requests) + "\n", capture_output=True,
                              text=True, env=env or self.env, timeout=120, check=True)
        self.output += [done.stdout, done.stderr]
        self.stderr = done.stderr
        return [json.loads(line) for line in done.stdout.splitlines()]

    def sent(self, path):
        return [r for r in self.services.requests() if r["path"] == path]

    def token_of(self, email):
        tokens = self.services.state()["users"][email]["tokens"]
        return tokens[-1]

    def saved_state(self):
        with open(os.path.join(self.data, "user_state.json")) as f:
            return json.loads(json.load(f)["user_state"])

    def test_sign_in_stores_the_token_and_the_next_call_carries_it(self):
        login, user, balance = self.run_commands(call("login", credentials=DEMO), call("get_user"),
                                                 call("get_balance"))
        self.assertEqual(login["value"], {"balance": 500, "getuncountedfee": 0, "isoverdue": False,
                                          "single_client_maximum_concurrent_quantity": 15, "success": True})
        self.assertEqual(user["value"]["email"], "demo@example.com")
        self.assertTrue(balance["ok"])
        sign_in = self.sent("/auth/login")[0]
        self.assertEqual(sign_in["body"], '{"email":"demo@example.com","password":"demo"}')
        self.assertNotIn("authorization", sign_in["headers"])
        token = self.token_of("demo@example.com")
        for request in self.sent("/api/client_getbalance"):
            self.assertEqual(request["headers"]["authorization"], "Bearer " + token)
            self.assertEqual(request["body"], '{"version":"1.0.9"}')
        self.assertTrue(os.path.exists(os.path.join(self.data, "token.enc")))
        self.assertEqual(self.saved_state()["serverlessurl"], self.services.origin)
        # The next start is still signed in.
        user, check = self.run_commands(call("get_user"), call("check_login"))
        self.assertEqual(user["value"]["email"], "demo@example.com")
        self.assertEqual(check["value"], {"balance": 500, "getuncountedfee": 0, "isoverdue": False,
                                          "logged_in": True})

    def test_credentials_wrapped_or_faulty(self):
        replies = self.run_commands(call("login", credentials={"credentials": DEMO}),
                                    call("login", credentials={"email": DEMO}),
                                    call("login", credentials={"password": CANARY_PASSWORD}),
                                    call("login", credentials={"email": 7, "password": CANARY_PASSWORD}),
                                    call("login", credentials="text"))
        self.assertTrue(replies[0]["value"]["success"])
        self.assertTrue(replies[1]["value"]["success"])
        self.assertEqual(replies[2], {"ok": False, "error": "Invalid login parameters: missing `email`"})
        self.assertEqual(replies[3], {"ok": False, "error": "Invalid email"})
        self.assertEqual(replies[4], {"ok": False, "error": "Invalid login parameters: expected an object with "
                                                             "`email` and `password`, found a text"})

    def test_a_malformed_sign_in_names_the_problem_and_shows_no_part_of_the_password(self):
        password = "Pz9-CANARY-quartz"
        pair = {"email": "who@example.com", "password": password}
        cases = [
            # credentials, failure text
            ({"email": "who@example.com", "Password": password}, "missing `password`"),
            (json.dumps(pair), "expected an object with `email` and `password`, found a text"),
            ("who@example.com:" + password, "expected an object with `email` and `password`, found a text"),
            ({"email": {"email": "who@example.com", "Password": password}, "password": {"value": password}},
             "missing `password`"),
            ({"credentials": {"user": pair}}, "missing `email` and `password`"),
        ]
        replies = self.run_commands(*(call("login", credentials=credentials) for credentials, _ in cases))
        for (credentials, problem), reply in zip(cases, replies):
            with self.subTest(credentials=credentials):
                self.assertEqual(reply, {"ok": False, "error": "Invalid login parameters: " + problem})
        self.assertEqual(self.sent("/auth/login"), [])
        everything = "\n".join(self.output)
        for piece in (password[i:i + 4] for i in range(len(password) - 3)):
            self.assertNotIn(piece, everything)

    def test_a_fifo_in_the_token_files_place_is_replaced_at_sign_in(self):
        os.makedirs(self.data, mode=0o700)
        token_file = os.path.join(self.data, "token.enc")
        os.mkfifo(token_file, 0o600)
        (login,) = self.run_commands(call("login", credentials=DEMO))
        self.assertTrue(login["value"]["success"], login)
        self.assertIn("[WARN] Token file " + token_file + " was a FIFO, not a regular file; it is replaced",
                      self.stderr)
        self.assertTrue(stat.S_ISREG(os.lstat(token_file).st_mode))
        self.assertEqual(stat.S_IMODE(os.lstat(token_file).st_mode), 0o600)
        # The next start finds the sign-in.
        (user,) = self.run_commands(call("get_user"))
        self.assertEqual(user["value"]["email"], "demo@example.com")

    def test_a_refused_sign_in_stores_nothing(self):
        (reply,) = self.run_commands(call("login", credentials={"email": "demo@example.com",
                                                               "password": CANARY_PASSWORD}))
        self.assertEqual(reply, {"ok": False, "error": "Invalid email or password"}, "the service's own words")
        self.assertFalse(os.path.exists(os.path.join(self.data, "token.enc")))
        self.assertFalse(os.path.exists(os.path.join(self.data, "user_state.json")))
        self.assertEqual(self.sent("/api/client_getbalance"), [])

    def test_a_refusal_without_a_message_text_shows_the_readers_description(self):
        cases = [
            # reply body, failure text
            ('{"message":"Account locked","status":403}', "Account locked"),
            ('{"status":401}', "missing field `token` at line 1 column 14"),
            ('{"message":7,"status":401}', "missing field `token` at line 1 column 26"),
            ('{"message":"","status":401}', "missing field `token` at line 1 column 27"),
            ("<html>Bad gateway</html>", "expected value at line 1 column 1"),
        ]
        for body, error in cases:
            with self.subTest(body=body):
                self.services.script(path="/auth/login", status=401, body=body)
                (reply,) = self.run_commands(call("login", credentials=DEMO))
                self.assertEqual(reply, {"ok": False, "error": error})

    def test_a_redirect_is_reported_and_not_followed(self):
        self.services.script(path="/auth/login", status=302, location=self.services.origin + "/elsewhere")
        (reply,) = self.run_commands(call("login", credentials=DEMO))
        self.assertEqual(reply, {"ok": False, "error": "error sending request for url (%s/auth/login): the service "
                                 "answered with a redirect (HTTP 302) to %s/elsewhere, which is not followed"
                                 % (self.services.origin, self.services.origin)})
        self.assertEqual([r["path"] for r in self.services.requests()], ["/auth/login"])

    def test_an_unusable_token_keeps_the_previous_sign_in(self):
        self.run_commands(call("login", credentials=DEMO))
        before = self.saved_state()
        user = {"userid": 77, "email": "other@example.com"}
        for token in ("", "  ", "a\r\nX-Injected: 1"):
            with self.subTest(token=token):
                self.services.clear()
                self.services.script(path="/auth/login", body=json.dumps({"token": token, "user": user}))
                reply, balance = self.run_commands(call("login", credentials=DEMO), call("get_balance"))
                self.assertEqual(reply, {"ok": False, "error": "Invalid token in login response"})
                self.assertEqual(self.saved_state(), before)
                self.assertEqual(self.sent("/api/client_getbalance")[0]["headers"]["authorization"],
                                 "Bearer " + self.token_of("demo@example.com"))

    def test_a_failed_balance_after_sign_in(self):
        self.services.script(path="/api/client_getbalance", status=502, body="<html>Bad Gateway</html>",
                             content_type="text/html")
        (reply,) = self.run_commands(call("login", credentials=DEMO))
        self.assertEqual(reply["value"], {"success": True})
        state = self.saved_state()
        self.assertEqual(state["user_id"], "1001")
        self.assertIsNone(state["balance"])
        self.assertIn("[DEBUG] get_balance - Response body: <html>Bad Gateway</html>", self.stderr)

    def test_balance_refusals_are_judged_by_the_body_alone(self):
        self.run_commands(call("login", credentials=DEMO))
        self.services.script(path="/api/client_getbalance", body='{"status":401,"message":"Token expired"}')
        self.services.script(path="/api/client_getbalance", status=500, body="<html>oops</html>")
        self.services.script(path="/api/client_getbalance", body='{"status":200,"message":"ok","data":null}')
        self.services.script(path="/api/client_getbalance", status=500, body=json.dumps(
            {"status": 200, "message": "ok", "data": {"balance": 3, "getuncountedfee": 0, "isoverdue": -1,
                                                      "single_client_maximum_concurrent_quantity": 2,
                                                      "serverlessurl_for_version": "``",
                                                      "serverlessurl": "https://elsewhere"}}))
        refused, html, empty, good, overdue = self.run_commands(*[call("get_balance")] * 4, call("check_overdue"))
        self.assertEqual(refused, {"ok": False, "error": "Token expired"})
        self.assertTrue(html["error"].startswith("Failed to parse response: "), html)
        self.assertTrue(html["error"].endswith(". Body: <html>oops</html>"), html)
        self.assertEqual(empty, {"ok": False, "error": "No data in response"})
        self.assertEqual(good["value"], {"balance": 3, "getuncountedfee": 0, "isoverdue": True,
                                         "single_client_maximum_concurrent_quantity": 2})
        self.assertEqual(overdue["value"], True)
        self.assertIn("[DEBUG] get_balance command - Using serverlessurl: https://elsewhere", self.stderr)

    def test_another_user_never_inherits_the_account_values(self):
        self.run_commands(call("login", credentials=DEMO))
        self.services.script(path="/api/client_getbalance", body='{"status":500,"message":"busy"}')
        (reply,) = self.run_commands(call("login", credentials={"email": "chinese@example.com",
                                                               "password": "chinese"}))
        self.assertEqual(reply["value"], {"success": True})
        state = self.saved_state()
        self.assertEqual(state["user_id"], "u-1002")
        for key in ("balance", "getuncountedfee", "is_overdue", "serverlessurl",
                    "single_client_maximum_concurrent_quantity"):
            self.assertIsNone(state[key], key)

    def test_a_program_killed_during_sign_in_never_pairs_the_new_token_with_the_old_user(self):
        self.run_commands(call("login", credentials=DEMO))
        self.services.clear()
        # The balance request of the next sign-in hangs, and the program is killed meanwhile.
        self.services.script(path="/api/client_getbalance", delay_ms=60000, answer="good")
        runner = subprocess.Popen([RUNNER, "--setup"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL, text=True, env=self.env)
        runner.stdin.write(call("login", credentials={"email": "chinese@example.com", "password": "chinese"}) + "\n")
        runner.stdin.flush()
        while not self.sent("/api/client_getbalance"):
            self.assertIsNone(runner.poll(), "the runner ended before the balance request")
        runner.kill()
        runner.wait()
        runner.stdin.close()
        self.services.clear_scripts()

        self.assertEqual(self.saved_state()["user_id"], "u-1002")
        (user,) = self.run_commands(call("get_user"))
        self.assertEqual(user["value"]["email"], "chinese@example.com")

    def test_sign_out_twice_and_what_follows(self):
        self.run_commands(call("login", credentials=DEMO))
        self.services.clear()
        replies = self.run_commands(call("logout"), call("logout"), call("get_balance"), call("get_user"),
                                    call("check_login"), call("check_overdue"))
        self.assertEqual(replies[0]["value"], {"success": True})
        self.assertEqual(replies[1]["value"], {"success": True})
        self.assertEqual(replies[2], {"ok": False, "error": "No token found"})
        self.assertEqual(replies[3]["value"]["email"], "User")
        self.assertEqual(replies[4]["value"], False)
        self.assertEqual(replies[5]["value"], False)
        self.assertEqual(self.services.requests(), [], "nothing goes out after sign-out")
        self.assertFalse(os.path.exists(os.path.join(self.data, "token.enc")))
        with open(os.path.join(self.data, "user_state.json")) as f:
            self.assertEqual(json.load(f), {})

    def test_authenticate_checks_the_given_token_and_keeps_a_refreshed_one(self):
        self.run_commands(call("login", credentials=DEMO))
        self.services.clear()
        self.services.script(path="/api/client_authenticateToken",
                             body=json.dumps({"status": 200, "message": "ok", "data": {"token": CANARY_TOKEN}}))
        self.services.script(path="/api/client_authenticateToken", body='{"status":401,"message":"expired"}')
        replies = self.run_commands(call("authenticate", credentials={"token": "given"}),
                                    call("authenticate", credentials={"credentials": {"token": "given2"}}),
                                    call("get_balance"),
                                    call("authenticate", credentials={"token": 5}),
                                    call("authenticate", credentials={"nothing": 1}),
                                    call("authenticate", credentials="t"))
        self.assertEqual(replies[0]["value"], {"isValid": True})
        self.assertEqual(replies[1]["value"], {"isValid": False})
        checks = self.sent("/api/client_authenticateToken")
        self.assertEqual([c["headers"]["authorization"] for c in checks], ["Bearer given", "Bearer given2"])
        self.assertEqual([c["method"] for c in checks], ["GET", "GET"])
        self.assertEqual(self.sent("/api/client_getbalance")[0]["headers"]["authorization"], "Bearer " + CANARY_TOKEN)
        self.assertEqual(replies[3], {"ok": False, "error": "Invalid token"})
        self.assertEqual(replies[4], {"ok": False, "error": "Invalid authenticate parameters"})
        self.assertEqual(replies[5], {"ok": False, "error": "Invalid authenticate parameters"})

    def test_check_login_with_the_service_unreachable(self):
        self.run_commands(call("login", credentials=DEMO))
        env = dict(self.env, LEXIN_ACCOUNT_ORIGIN="https://127.0.0.1:1")
        check, version = self.run_commands(call("check_login"), call("client_version"), env=env)
        self.assertTrue(check["value"]["logged_in"])
        self.assertTrue(check["value"]["balance_error"].startswith("error sending request for url"), check)
        self.assertEqual(version["value"], {"appVersion": "1.0.9", "isNewVersion": False,
                                            "latestclientversion": "1.0.9"})

    def test_client_version_table(self):
        cases = [('"1.0.10"', "1.0.10", True), ('"1.0.9"', "1.0.9", False), ('"2.0.0-beta"', "2.0.0-beta", True),
                 ("110", "1.0.9", False), ('" 1.1"', " 1.1", False)]
        for data, latest, newer in cases:
            self.services.script(path="/api/client_getsetting_latestclientversion",
                                 body='{"status":200,"message":"ok","data":{"latestclientversion":%s}}' % data)
        replies = self.run_commands(*[call("client_version")] * len(cases))
        for (data, latest, newer), reply in zip(cases, replies):
            self.assertEqual(reply["value"], {"appVersion": "1.0.9", "isNewVersion": newer,
                                              "latestclientversion": latest}, data)
        for request in self.sent("/api/client_getsetting_latestclientversion"):
            self.assertEqual(request["method"], "POST")
            self.assertEqual(request["body"], "")
            self.assertEqual(request["headers"]["content-type"], "application/json")
            self.assertNotIn("authorization", request["headers"])

    def test_no_token_or_password_in_any_output(self):
        user = {"userid": 5, "email": "canary@example.com"}
        self.services.script(path="/auth/login", body=json.dumps({"token": CANARY_TOKEN, "user": user}))
        self.run_commands(call("login", credentials={"email": "canary@example.com", "password": CANARY_PASSWORD}),
                          call("get_user"), call("check_login"), call("get_balance"), call("check_overdue"),
                          call("authenticate", credentials={"token": CANARY_TOKEN}),
                          call("authenticate", credentials={"token": CANARY_TOKEN + "\n"}),
                          call("client_version"),
                          call("login", credentials={"password": CANARY_PASSWORD}),
                          call("login", credentials={"email": "demo@example.com", "password": CANARY_PASSWORD}),
                          call("logout"))
        self.run_commands(call("get_user"))
        everything = "\n".join(self.output)
        self.assertIn("[DEBUG] Token saved to file", everything)
        self.assertNotIn("CANARY-token", everything)
        self.assertNotIn("CANARY-pass", everything)


if __name__ == "__main__":
    unittest.main()
