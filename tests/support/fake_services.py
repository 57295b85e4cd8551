"""Runs build/fake-services for a test: the loopback TLS stand-ins for the
account and generation services.

    with FakeServices(path_to_binary) as services:
        env = dict(os.environ, **services.env())   # for a child program
        services.script(path="/api/client_getbalance", status=500, answer="good")
        ...
        services.requests()                        # what the stand-ins received

Every call talks to the stand-ins over TLS that trusts only their own
throwaway authority (`.ca`)."""
import json
import ssl
import subprocess
import urllib.request


class FakeServices:
    def __init__(self, binary, *arguments):
        self.binary = binary
        self.arguments = list(arguments)
        self.process = None
        self.origin = None
        self.ca = None
        self.context = None

    def __enter__(self):
        self.process = subprocess.Popen([self.binary, *self.arguments], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        fields = dict(part.split("=", 1) for part in line.split())
        if "origin" not in fields or "ca" not in fields:
            self.__exit__(None, None, None)
            raise RuntimeError("fake-services did not start: %r" % line)
        self.origin, self.ca = fields["origin"], fields["ca"]
        self.context = ssl.create_default_context(cafile=self.ca)
        return self

    def __exit__(self, *exc):
        self.process.stdin.close()
        self.process.wait(timeout=30)
        self.process.stdout.close()
        return False

    def env(self):
        """What a child program needs in its environment to use the stand-ins."""
        return {"LEXIN_ACCOUNT_ORIGIN": self.origin, "LEXIN_CA_FILE": self.ca}

    def call(self, method, path, body=None, headers=None):
        """One request to the stand-ins: (HTTP status, body text). Error
        statuses are answers like any other."""
        data = body.encode() if isinstance(body, str) else body
        request = urllib.request.Request(self.origin + path, data=data, method=method, headers=headers or {})
        try:
            with urllib.request.urlopen(request, context=self.context, timeout=30) as reply:
                return reply.status, reply.read().decode()
        except urllib.error.HTTPError as error:
            with error:
                return error.code, error.read().decode()

    def _control(self, method, path, payload=None):
        body = None if payload is None else json.dumps(payload)
        headers = {} if payload is None else {"Content-Type": "application/json"}
        status, text = self.call(method, path, body, headers)
        if status >= 400:
            raise RuntimeError("%s %s: %d %s" % (method, path, status, text))
        return json.loads(text) if text else None

    def requests(self):
        """The latest requests received (about 16 MiB of them), oldest first: {method, path, query, headers, body}."""
        return self._control("GET", "/__requests")

    def clear(self):
        """Forgets the recorded requests."""
        self._control("DELETE", "/__requests")

    def script(self, **answer):
        """Queues a scripted answer for answer["path"]: status, body,
        content_type, location, delay_ms, close, truncate, times, or answer=NAME for an
        answer the stand-ins make: "good" (what the route answers anyway; with
        a charge or sign-in the state moves), "html", "refusal",
        "duplicate_keys"."""
        self._control("POST", "/__script", answer)

    def clear_scripts(self):
        self._control("DELETE", "/__script")

    def stats(self):
        """{generation_in_flight, generation_peak_in_flight, generation_requests}."""
        return self._control("GET", "/__stats")

    def reset_stats(self):
        self._control("DELETE", "/__stats")

    def state(self):
        """{"users": {email: {balance, charges, getuncountedfee, overdue, ...}}}."""
        return self._control("GET", "/__state")

    def set_state(self, **values):
        """Sets account values of the user values["email"]; gives the user's state."""
        return self._control("POST", "/__state", values)
