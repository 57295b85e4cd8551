"""Sign-in, restart and sign-out through command-runner with the token kept
by a real Secret Service. Runs under tests/account/with-keyring, which gives
a private session bus with an unlocked keyring (or, with --no-bus, none, and
then the token file is used).

    keyring_sign_in_test.py COMMAND_RUNNER FAKE_SERVICES"""
import json
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from fake_services import FakeServices  # noqa: E402

RUNNER = sys.argv.pop(1)
FAKES = sys.argv.pop(1)
KEYRING = "DBUS_SESSION_BUS_ADDRESS" in os.environ
TOKEN_FILE = os.path.join(os.environ["XDG_DATA_HOME"], "com.brelvanto.lexinharbour", "token.enc")


class KeyringSignInTest(unittest.TestCase):
    def run_commands(self, services, *commands):
        requests = "".join(json.dumps({"cmd": c, "args": a}) + "\n" for c, a in commands)
        done = subprocess.run([RUNNER, "--setup"], input=requests, capture_output=True, text=True,
                              env=dict(os.environ, **services.env()), timeout=120, check=True)
        return [json.loads(line) for line in done.stdout.splitlines()], done.stderr.splitlines()

    def test_the_token_survives_a_restart_until_sign_out(self):
        with FakeServices(FAKES) as services:
            (login,), err = self.run_commands(
                services, ("login", {"credentials": {"email": "demo@example.com", "password": "demo"}}))
            self.assertTrue(login["value"]["success"])
            self.assertIn("[DEBUG] Keyring available: %s" % ("true" if KEYRING else "false"), err)
            if KEYRING:
                self.assertIn("[DEBUG] Token saved to system keyring", err)
                self.assertFalse(os.path.exists(TOKEN_FILE), "no token file beside the keyring item")
            else:
                self.assertIn("[DEBUG] Token saved to file (encrypted): " + TOKEN_FILE, err)

            (user, out), err = self.run_commands(services, ("get_user", {}), ("logout", {}))
            self.assertEqual(user["value"]["email"], "demo@example.com")
            loaded = "[DEBUG] Token loaded from system keyring" if KEYRING else \
                "[DEBUG] Token loaded from file (decrypted), length: %d" % len(
                    services.state()["users"]["demo@example.com"]["tokens"][-1])
            self.assertIn(loaded, err)
            self.assertIn("[DEBUG] Token found during initialization", err)
            self.assertEqual(out["value"], {"success": True})
            if KEYRING:
                self.assertIn("[DEBUG] Token deleted from keyring", err)

            (user,), err = self.run_commands(services, ("get_user", {}))
            self.assertEqual(user["value"]["email"], "User")
            self.assertIn("[DEBUG] No stored token found", err)
            self.assertFalse(os.path.exists(TOKEN_FILE))


if __name__ == "__main__":
    unittest.main()
