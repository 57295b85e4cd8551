"""batch_process_keywords and translation through the real command-runner
against the service stand-ins: list order, progress arithmetic, at most 100
requests in flight, one charge per saved picture (all sent before the runner
ends), and the language switch read back by exiftool.
Usage: batch_runner_test.py RUNNER FAKE_SERVICES"""
import json
import os
import subprocess
import sys
import time
import unittest

from PIL import Image

RUNNER = sys.argv.pop(1)
FAKE_SERVICES = sys.argv.pop(1)
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, HERE)

from generation_session import DEMO_CREDENTIALS, Session, SignedInCase, wait_until  # noqa: E402

def exiftool(path):
    out = subprocess.run(["exiftool", "-j", "-XMP-dc:Title", "-EXIF:UserComment", path], capture_output=True,
                         text=True, check=True).stdout
    return json.loads(out)[0]


class BatchCase(SignedInCase):
    RUNNER = RUNNER
    FAKE_SERVICES = FAKE_SERVICES

    def pictures(self, count, prefix="p"):
        paths = []
        for i in range(count):
            path = os.path.join(self.dir, "%s%03d.jpg" % (prefix, i))
            Image.new("RGB", (600, 400), (i % 250, 90, 30)).save(path, "JPEG")
            paths.append(path)
        self.assertTrue(self.session.call("get_iptc", filePaths=paths)["ok"])
        self.session.events.clear()
        return paths

    def batch(self, paths, method=0, enorcn=0):
        reply = self.session.call("batch_process_keywords", filePaths=paths, method=method, enorcn=enorcn,
                                  preinput="")
        self.assertTrue(reply["ok"], reply)
        return reply["value"]


class BatchThroughTheRunner(BatchCase):
    def test_two_hundred_fifty_pictures(self):
        paths = self.pictures(250)
        entries = self.batch(paths)
        self.assertEqual(len(entries), 250)
        failed = [e for e in entries if e.get("writefile") != "success" or e.get("isdone") != 1]
        self.assertEqual(failed, [])
        self.assertLessEqual(self.services.stats()["generation_peak_in_flight"], 100)

        events = self.session.events
        progress = [e["payload"] for e in events if e["event"] == "processing-progress"]
        complete = [i for i, e in enumerate(events) if e["event"] == "processing-complete"]
        self.assertEqual(sorted(p["processed"] for p in progress), list(range(1, 251)))
        self.assertTrue(all(p["progress"] == int(p["processed"] / 250 * 100) and p["total"] == 250 for p in progress))
        self.assertEqual([p["progress"] for p in progress].count(100), 1)
        self.assertEqual(complete, [len(events) - 1], "completion comes once, after every progress event")
        self.assertEqual(events[-1]["payload"], {"processed": 250, "total": 250})

        rows = self.session.call("load_from_sqlite", page=1, isdone=1, pagesize=1000)["value"]
        self.assertEqual(len(rows), 250)
        wait_until(lambda: len(self.charges()) >= 250, what="250 charges")
        self.assertEqual(sorted(json.loads(c["body"])["filename"] for c in self.charges()),
                         sorted(os.path.basename(p) for p in paths))

    def test_mixed_outcomes_keep_list_order_and_only_saved_pictures_are_charged(self):
        good = self.pictures(3)
        with open(os.path.join(self.dir, "corrupt.jpg"), "wb") as out:
            out.write(b"not a picture")
        # p001.jpg reads fine but holds an EXIF block the writer refuses to rewrite.
        with open(good[1], "rb") as picture:
            data = picture.read()
        with open(good[1], "wb") as picture:
            picture.write(data[:2] + b"\xff\xe1\x00\x0cExif\x00\x00XXXX" + data[2:])
        paths = [good[0], os.path.join(self.dir, "missing.jpg"), good[1], os.path.join(self.dir, "corrupt.jpg"),
                 good[2]]
        entries = self.batch(paths, method=3)
        self.assertEqual(entries[0]["writefile"], "success")
        self.assertEqual(entries[1]["message"], "写入权限不足")
        self.assertTrue(entries[2]["error"].startswith("error: Failed to write metadata: "), entries[2])
        self.assertTrue(entries[3]["error"].startswith("Failed to open image"), entries[3])
        self.assertEqual(entries[4]["writefile"], "success")
        self.assertEqual((entries[0]["method"], entries[0]["enorcn"]), (3, 0))
        wait_until(lambda: len(self.charges()) >= 2, what="two charges")
        self.assertEqual(sorted(json.loads(c["body"])["filename"] for c in self.charges()), ["p000.jpg", "p002.jpg"])
        self.assertEqual({c["path"] for c in self.charges()}, {"/api/client_insertNormalEnhancedDeductions"})

    def test_a_deeply_nested_answer_fails_its_picture_and_the_batch_goes_on(self):
        paths = self.pictures(3)
        before = {}
        for path in paths:
            with open(path, "rb") as f:
                before[path] = f.read()
        deep = "[" * 100000 + "]" * 100000
        self.services.script(path="/normal", body=json.dumps({"message": "ok", "result": deep}))
        entries = self.batch(paths)
        failed = [i for i, e in enumerate(entries) if e.get("writefile") != "success"]
        self.assertEqual(len(failed), 1, entries)
        self.assertEqual(entries[failed[0]], {"error": "Parse error: result text: recursion limit exceeded "
                                                        "at line 1 column 128"})
        with open(paths[failed[0]], "rb") as f:
            self.assertEqual(f.read(), before[paths[failed[0]]])
        saved = sorted(os.path.basename(p) for i, p in enumerate(paths) if i != failed[0])
        wait_until(lambda: len(self.charges()) >= 2, what="two charges")
        self.assertEqual(sorted(json.loads(c["body"])["filename"] for c in self.charges()), saved)
        self.assertTrue(self.session.call("get_app_version")["ok"], "the runner still answers")

    def test_an_unknown_method_checks_every_picture_and_sends_nothing(self):
        paths = self.pictures(3)
        self.assertEqual(self.batch(paths, method=7), ["Invalid method"] * 3)
        self.assertEqual(sorted(e["payload"]["progress"] for e in self.session.events[:-1]), [33, 66, 100])
        self.assertEqual(self.services.stats()["generation_requests"], 0)

    def booked_charges(self):
        """The charges the account stand-in has answered (and booked)."""
        return len(self.services.state()["users"][DEMO_CREDENTIALS["email"]]["charges"])

    def test_a_runner_ending_right_after_a_batch_sends_every_charge_first(self):
        paths = self.pictures(40)
        for run in range(10):
            with self.subTest(run=run):
                self.services.set_state(email=DEMO_CREDENTIALS["email"], balance=500)
                before = self.booked_charges()
                # Slow answers keep charges queued when the batch replies.
                self.services.script(path="/api/client_insertdeductions", answer="good", delay_ms=100, times=40)
                session = Session(RUNNER, self.services)
                session.sign_in()
                self.assertTrue(session.call("get_iptc", filePaths=paths)["ok"])
                reply = session.call("batch_process_keywords", filePaths=paths, method=0, enorcn=0, preinput="")
                self.assertEqual([e.get("writefile") for e in reply["value"]], ["success"] * 40)
                session.close()
                self.assertEqual(session.process.returncode, 0)
                self.assertEqual(self.booked_charges() - before, 40)

    def test_a_charge_without_an_answer_is_given_up_at_the_end_and_logged(self):
        (picture,) = self.pictures(1)
        self.services.script(path="/api/client_insertdeductions", answer="good", delay_ms=60000)
        requests = [{"cmd": "login", "args": {"credentials": DEMO_CREDENTIALS}},
                    {"cmd": "get_iptc", "args": {"filePaths": [picture]}},
                    {"cmd": "get_normal_keywords", "args": {"filePath": picture, "enorcn": 0, "preinput": ""}}]
        env = dict(os.environ, HOME=self.dir, XDG_DATA_HOME=os.path.join(self.dir, "data"),
                   XDG_RUNTIME_DIR=self.dir, **self.services.env())
        done = subprocess.run([RUNNER], input="".join(json.dumps(r) + "\n" for r in requests), capture_output=True,
                              text=True, env={k: v for k, v in env.items() if not k.startswith("DBUS_")}, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])
        replies = [json.loads(line) for line in done.stdout.splitlines()]
        self.assertEqual(replies[-1]["value"]["writefile"], "success")
        self.assertIn("[WARN] Charges not sent before the program ended: 1\n", done.stderr)

    def test_translation_round_trip_in_file_and_row(self):
        paths = self.pictures(2)
        self.batch(paths, method=0, enorcn=0)
        english = {p: self.session.call("get_single_file_by_path", filepath=p)["value"] for p in paths}
        for target, flag in (("cn", 1), ("en", 0)):
            self.assertEqual(self.session.call("translation", targetLang=target), {"ok": True, "value": True})
            for path in paths:
                row = self.session.call("get_single_file_by_path", filepath=path)["value"]
                record = json.loads(row["usercomment"])
                self.assertEqual((row["enorcn"], record["enorcn"]), (flag, flag))
                self.assertEqual(row["title"], record["title_cn" if flag else "title_en"])
                self.assertEqual(row["keywords"], ", ".join(record["keywords_cn" if flag else "keywords_en"]))
                tags = exiftool(path)
                self.assertEqual(tags["Title"], row["title"])
                self.assertEqual(tags["UserComment"], row["usercomment"])
        for path in paths:
            back = self.session.call("get_single_file_by_path", filepath=path)["value"]
            self.assertEqual(back["title"], english[path]["title"])


class ListDuringASlowBatch(BatchCase):
    SERVICE_ARGUMENTS = ("--latency-ms", "2000")

    def test_a_page_of_the_list_is_answered_while_a_batch_runs(self):
        paths = self.pictures(20)
        self.session.send("batch_process_keywords", filePaths=paths, method=0, enorcn=0, preinput="")
        wait_until(lambda: any(r["path"] == "/normal" for r in self.services.requests()),
                   what="the batch's first generation request")
        asked = time.monotonic()
        self.session.send("load_from_sqlite", page=1, isdone=2, pagesize=10)
        page = self.session.next_reply()
        answered = time.monotonic() - asked
        self.assertTrue(page["ok"], page)
        self.assertTrue(all("filepath" in row for row in page["value"]),
                        "the batch's reply came before the page's: %r" % page)
        self.assertEqual(len(page["value"]), 10)
        self.assertLess(answered, 1.0, "a page of the list took %.2f s during the batch" % answered)
        entries = self.session.next_reply(timeout=300)
        self.assertTrue(entries["ok"], entries)
        self.assertEqual(len(entries["value"]), 20)


if __name__ == "__main__":
    unittest.main()
