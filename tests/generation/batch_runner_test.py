"""batch_process_keywords and translation through the real command-runner
against the service stand-ins: list order, progress arithmetic, at most 100
requests in flight, one charge per saved picture, and the language switch
read back by exiftool. Usage: batch_runner_test.py RUNNER FAKE_SERVICES"""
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

from generation_session import SignedInCase, wait_until  # noqa: E402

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
        self.assertTrue(all(e.get("writefile") == "success" and e["isdone"] == 1 for e in entries))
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

    def test_an_unknown_method_checks_every_picture_and_sends_nothing(self):
        paths = self.pictures(3)
        self.assertEqual(self.batch(paths, method=7), ["Invalid method"] * 3)
        self.assertEqual(sorted(e["payload"]["progress"] for e in self.session.events[:-1]), [33, 66, 100])
        self.assertEqual(self.services.stats()["generation_requests"], 0)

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
