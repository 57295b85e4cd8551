"""The set-up task through `command-runner --setup`: the token and the user
state saved by an earlier run are restored before the first request, with the
set-up's lines on standard error. Runs without a session bus, so the token
store uses the token file."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

RUNNER = sys.argv.pop(1)
KEY_PHRASE = sys.argv.pop(1).encode()


def scramble(data):
    return bytes(b ^ KEY_PHRASE[i % len(KEY_PHRASE)] for i, b in enumerate(data))


class SetupTaskTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.TemporaryDirectory()
        self.data = os.path.join(self.home.name, "data", "com.brelvanto.lexinharbour")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith(("DBUS_", "LEXIN_"))}
        self.env.update(HOME=self.home.name, XDG_DATA_HOME=os.path.join(self.home.name, "data"),
                        XDG_RUNTIME_DIR=self.home.name)

    def tearDown(self):
        self.home.cleanup()

    def run_setup(self, requests=('{"cmd":"get_app_version","args":{}}',)):
        done = subprocess.run([RUNNER, "--setup"], input="\n".join(requests) + "\n", capture_output=True,
                              text=True, env=self.env, timeout=60, check=True)
        return done.stdout.splitlines(), done.stderr.splitlines()

    def save(self, token=None, state=None):
        os.makedirs(self.data, exist_ok=True)
        if token is not None:
            with open(os.path.join(self.data, "token.enc"), "wb") as f:
                f.write(scramble(token.encode()))
        if state is not None:
            with open(os.path.join(self.data, "user_state.json"), "w") as f:
                json.dump({"user_state": state}, f)

    def test_a_fresh_start_finds_nothing_and_says_so_in_order(self):
        out, err = self.run_setup()
        self.assertEqual(out, ['{"ok":true,"value":"1.0.9"}'], "standard output holds replies only")
        self.assertEqual(err[:9], [
            "[DEBUG] Initializing auth service...",
            "[DEBUG] Keyring available: false",
            "[DEBUG] Looking for token at: " + os.path.join(self.data, "token.enc"),
            "[DEBUG] Token file not found",
            "[DEBUG] No stored token found",
            "[HTTP] Starting HTTP server...",
            "[HTTP] start_server called",
            "[HTTP] State created",
            "[HTTP] CORS configured",
        ])
        # The server takes the first free port of its group, which other
        # programs or parallel tests may hold; its serving thread logs its
        # own line whenever it starts.
        if "[HTTP] Failed to start server: All ports in the group are occupied" in err:
            self.assertEqual([line for line in err if line.endswith(" is in use, trying next...")],
                             ["[HTTP] Port %d is in use, trying next..." % p for p in range(19080, 19086)])
            return
        started = [line for line in err if line.startswith("[HTTP] Server started on port ")]
        self.assertEqual(len(started), 1, err)
        port = int(started[0].rsplit(" ", 1)[1])
        self.assertIn(port, range(19080, 19086))
        self.assertIn("[HTTP] Server starting on port %d" % port, err)
        self.assertLess(err.index("[HTTP] Server starting on port %d" % port), err.index(started[0]))

    def test_the_saved_token_and_user_state_come_back(self):
        token = "CANARY-saved-token-" + "x" * 30
        self.save(token, '{"user_id":"42","email":"a@example.com","selectpagesize":25}')
        _, err = self.run_setup()
        self.assertIn("[DEBUG] Token loaded from file (decrypted), length: %d" % len(token), err)
        self.assertIn("[DEBUG] Token found during initialization", err)
        self.assertIn("[DEBUG] Restored user state from store", err)
        self.assertNotIn("CANARY", "\n".join(err))

    def test_a_restored_user_without_a_token_is_a_guest_who_is_not_signed_in(self):
        self.save(state='{"user_id":"42","email":"a@example.com","selectpagesize":25}')
        out, _ = self.run_setup(['{"cmd":"get_user","args":{}}', '{"cmd":"check_login","args":{}}',
                                 '{"cmd":"check_overdue","args":{}}'])
        self.assertEqual([json.loads(line) for line in out], [
            {"ok": True, "value": {"email": "User", "enorcn": 1, "gettyornormal": 1, "keywordsorprompt": 1,
                                   "selectpagesize": 10, "workingDirectory": ""}},
            {"ok": False, "error": "No token found"},
            {"ok": True, "value": False},
        ])

    def test_a_restored_user_with_a_token_sees_the_saved_settings_with_defaults(self):
        self.save("t", '{"user_id":"42","selectpagesize":25}')
        out, _ = self.run_setup(['{"cmd":"get_user","args":{}}'])
        self.assertEqual(json.loads(out[0])["value"], {"email": "User", "enorcn": 1, "gettyornormal": 1,
                                                       "keywordsorprompt": 1, "selectpagesize": 25,
                                                       "workingDirectory": ""})

    def test_a_fifo_in_place_of_the_token_file_is_no_token_and_start_up_goes_on(self):
        os.makedirs(self.data, exist_ok=True)
        os.mkfifo(os.path.join(self.data, "token.enc"))
        out, err = self.run_setup(['{"cmd":"check_login","args":{}}', '{"cmd":"get_app_version","args":{}}'])
        self.assertEqual(out, ['{"ok":true,"value":false}', '{"ok":true,"value":"1.0.9"}'])
        self.assertIn("[DEBUG] Error loading token: Failed to read token: not a regular file", err)

    def test_unusable_saved_states_are_passed_over_silently(self):
        for state in ({"user_id": "42"}, '{"is_overdue":1}', '{"email":"a","email":"b"}',
                      '[null,null,null,null,null,null,null,null,null,null,null]'):
            with self.subTest(state=state):
                self.save(state=state)
                _, err = self.run_setup()
                self.assertNotIn("[DEBUG] Restored user state from store", err)


if __name__ == "__main__":
    unittest.main()
