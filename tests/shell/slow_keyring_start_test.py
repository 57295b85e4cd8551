"""Starts the real program, signed in by an earlier run, while the Secret
Service is there but never answers (run under tests/account/with-keyring
--hung): the page's first sign-in check must find the saved user and its
token, waiting for the token store rather than reporting nobody signed in.

    slow_keyring_start_test.py PROGRAM FAKE_SERVICES KEY_PHRASE"""
import json
import os
import signal
import subprocess
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from fake_services import FakeServices  # noqa: E402

program, fakes, key_phrase = sys.argv[1], sys.argv[2], sys.argv[3].encode()
SIGNED_IN = "[DEBUG] check_login: success, balance: 500"
SIGNED_OUT = "[DEBUG] check_login: no user_id found, returning false"


def save_sign_in(token):
    data = os.path.join(os.environ["XDG_DATA_HOME"], "com.brelvanto.lexinharbour")
    os.makedirs(data, mode=0o700, exist_ok=True)
    with open(os.path.join(data, "token.enc"), "wb") as f:
        f.write(bytes(b ^ key_phrase[i % len(key_phrase)] for i, b in enumerate(token.encode())))
    with open(os.path.join(data, "user_state.json"), "w") as f:
        json.dump({"user_state": json.dumps({"user_id": "1001", "email": "demo@example.com"})}, f)


with FakeServices(fakes) as services:
    _, reply = services.call("POST", "/auth/login", json.dumps({"email": "demo@example.com", "password": "demo"}),
                             {"Content-Type": "application/json"})
    save_sign_in(json.loads(reply)["token"])
    child = subprocess.Popen([program], env=dict(os.environ, **services.env()), stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, text=True)
    lines = []
    answered = threading.Event()

    def read_output():
        for line in child.stdout:
            lines.append(line)
            if SIGNED_IN in line or SIGNED_OUT in line:
                answered.set()
        answered.set()  # the program ended: nothing more to wait for

    reader = threading.Thread(target=read_output)
    reader.start()
    # The bound only keeps a check that never answers from hanging the test.
    answered.wait(timeout=60)
    child.send_signal(signal.SIGTERM)
    child.wait(timeout=60)
    reader.join()
output = "".join(lines)
if not any(SIGNED_IN in line for line in lines):
    sys.exit("the first sign-in check did not find the saved user and token:\n" + output)
print("the first sign-in check found the saved user and token")
