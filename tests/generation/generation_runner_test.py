"""The five single-picture generation commands through the real
command-runner against the service stand-ins: the request each mode sends,
how each kind of answer ends (saved? charged?), and the saved pictures as
exiftool reads them. Usage: generation_runner_test.py RUNNER FAKE_SERVICES"""
import base64
import io
import json
import os
import subprocess
import sys
import unittest

from PIL import Image

RUNNER = sys.argv.pop(1)
FAKE_SERVICES = sys.argv.pop(1)
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, HERE)

from generation_session import SignedInCase, wait_until  # noqa: E402

CHARGE_PATHS = {0: "/api/client_insertdeductions", 1: "/api/client_insertdeductions_getty",
                2: "/api/client_insertdeductions_prompt", 3: "/api/client_insertNormalEnhancedDeductions",
                4: "/api/client_insertdeductions_getty_enhanced"}
MODES = [
    # command, arguments, service path, function, preinput sent, method stored
    ("get_normal_keywords", {"enorcn": 0, "preinput": "Paris, 2024"}, "/normal", "chinesegetkeywords", True, 0),
    ("get_getty_keywords", {"preinput": ""}, "/getty", "ruruzuradadoduvur1", True, 1),
    ("get_prompt_keywords", {}, "/prompt", "getprompt", False, 2),
    ("get_normal_enhanced_keywords", {"enorcn": 1, "preinput": "x"}, "/normalEnhanced", "chinesegetkeywords",
     True, 3),
    ("get_getty_enhanced_keywords", {"preinput": "y"}, "/gettyEnhanced", "ruruzuradadoduvur1", True, 4),
]
NORMAL_ANSWER = {"title_en": "Red apple on a wooden table", "title_cn": "木桌上的红苹果",
                 "description_en": "An apple.", "description_cn": "一个苹果。",
                 "keywords_en": ["apple", "red", "apple", "table"], "keywords_cn": ["苹果", "红色"],
                 "keykeywords_cn": ["苹果"]}


def answer(result, message="ok"):
    return json.dumps({"message": message, "result": result}, ensure_ascii=False)


DEEP = "[" * 100000 + "]" * 100000


def exiftool(path):
    out = subprocess.run(["exiftool", "-j", "-struct", "-XMP-dc:Title", "-XMP-dc:Subject", "-EXIF:UserComment",
                          path], capture_output=True, text=True, check=True).stdout
    tags = json.loads(out)[0]
    subject = tags.get("Subject", [])
    tags["Subject"] = subject if isinstance(subject, list) else [subject]
    return tags


class GenerationThroughTheRunner(SignedInCase):
    RUNNER = RUNNER
    FAKE_SERVICES = FAKE_SERVICES

    def pictures(self, *names):
        paths = []
        for name in names:
            path = os.path.join(self.dir, name)
            Image.new("RGB", (900, 600), (200, 40, 30)).save(path, "PNG" if name.endswith(".png") else "JPEG")
            paths.append(path)
        reply = self.session.call("get_iptc", filePaths=paths)
        self.assertTrue(reply["ok"], reply)
        return paths

    def row(self, path):
        return self.session.call("get_single_file_by_path", filepath=path)["value"]

    def requests_to(self, path):
        return [r for r in self.services.requests() if r["path"] == path]

    def balance(self):
        return self.services.state()["users"]["demo@example.com"]["balance"]

    def test_each_mode_sends_its_request_saves_and_charges_once(self):
        for command, args, path, function, sends_preinput, method in MODES:
            with self.subTest(command=command):
                for picture in self.pictures(command + ".jpg", command + ".png"):
                    self.services.clear()
                    before = self.balance()
                    reply = self.session.call(command, filePath=picture, **args)
                    self.assertTrue(reply["ok"], reply)
                    self.assertEqual((reply["value"]["writefile"], reply["value"]["isdone"]), ("success", 1))

                    sent = self.requests_to(path)
                    self.assertEqual(len(sent), 1)
                    body = sent[0]["body"]
                    fields = json.loads(body)
                    self.assertEqual(body, json.dumps(fields, sort_keys=True, separators=(",", ":"),
                                                      ensure_ascii=False), "compact, keys sorted")
                    self.assertEqual(fields["function"], function)
                    self.assertEqual(fields["filename"], os.path.basename(picture))
                    self.assertEqual("preinput" in fields, sends_preinput)
                    if sends_preinput:
                        self.assertEqual(fields["preinput"], args["preinput"])
                    self.assertEqual(fields["imageType"], "image/jpeg")
                    sent_picture = Image.open(io.BytesIO(base64.b64decode(fields["base64Image"], validate=True)))
                    self.assertEqual((sent_picture.format, sent_picture.size), ("JPEG", (384, 256)))
                    self.assertTrue(sent[0]["headers"]["authorization"].startswith("Bearer "))
                    self.assertEqual(sent[0]["headers"]["content-type"], "application/json")

                    charge = wait_until(lambda: self.charges(), what="the charge of " + picture)
                    self.assertEqual([c["path"] for c in charge], [CHARGE_PATHS[method]])
                    self.assertEqual(json.loads(charge[0]["body"])["filename"], os.path.basename(picture))
                    wait_until(lambda: self.balance() < before, what="the balance to drop")

                    row = self.row(picture)
                    self.assertEqual((row["isdone"], row["method"]), (1, method))
                    tags = exiftool(picture)
                    self.assertEqual(tags["UserComment"], row["usercomment"])
                    self.assertEqual(tags.get("Title", ""), row["title"] or "")
                    self.assertEqual(",".join(tags["Subject"]), row["keywords"])

    def test_each_kind_of_answer_is_saved_and_charged_or_neither(self):
        cases = [
            # name, scripted answer, saved and charged, reply check
            ("good", {"body": answer(NORMAL_ANSWER)}, True, None),
            ("result as JSON text", {"body": answer(json.dumps(NORMAL_ANSWER))}, True, None),
            ("HTTP 500 around a good body", {"status": 500, "body": answer(NORMAL_ANSWER)}, True, None),
            ("null result", {"body": answer(None)}, False, "No keywords returned from API"),
            ("array result", {"body": answer([1, 2])}, False, "No keywords returned from API"),
            ("number result", {"body": answer(5)}, False, "No keywords returned from API"),
            ("text that is not JSON", {"body": answer("sorry")}, False, "No keywords returned from API"),
            ("no keywords of the language", {"body": answer({"title_en": "T", "keywords_cn": ["a"]})}, False,
             "No keywords returned from API"),
            ("only non-text keywords", {"body": answer({"keywords_en": [1, None]})}, False,
             "No keywords returned from API"),
            ("no message member", {"body": json.dumps({"result": NORMAL_ANSWER})}, False, "Parse error: "),
            ("an HTML page", {"status": 502, "body": "<html>Bad gateway</html>", "content_type": "text/html"},
             False, "Parse error: "),
            ("a truncated body", {"body": answer(NORMAL_ANSWER), "truncate": 20}, False, None),
            ("a dropped connection", {"close": True}, False, "error sending request for url"),
            ("a result text nested 100,000 deep", {"body": answer(DEEP)}, False,
             "Parse error: result text: recursion limit exceeded at line 1 column 128"),
            ("a result nested 100,000 deep", {"body": '{"message":"ok","result":%s}' % DEEP}, False,
             "Parse error: recursion limit exceeded at line 1 column 152"),
        ]
        pictures = self.pictures(*["case%d.jpg" % i for i in range(len(cases))], "last.jpg")
        saved = 0
        for (name, script, saves, error), picture in zip(cases, pictures):
            with self.subTest(name):
                self.services.script(path="/normal", **script)
                with open(picture, "rb") as f:
                    before = f.read()
                reply = self.session.call("get_normal_keywords", filePath=picture, enorcn=0, preinput="")
                row = self.row(picture)
                self.assertEqual(row["isdone"] == 1, saves, reply)
                self.assertEqual("UserComment" in exiftool(picture), saves)
                if not saves:
                    with open(picture, "rb") as f:
                        self.assertEqual(f.read(), before, "a failure leaves the picture as it was")
                if saves:
                    saved += 1
                    self.assertEqual(reply["value"]["keywords"], ["apple", "red", "table"])
                    self.assertEqual(reply["value"]["title"], "Red apple on a wooden table")
                else:
                    self.assertFalse(reply["ok"], reply)
                    if error:
                        self.assertTrue(reply["error"].startswith(error), reply["error"])
        # Charges go out one at a time in the order they were queued: once the
        # last picture's charge is seen, every earlier one has been sent.
        self.services.script(path="/normal", body=answer(NORMAL_ANSWER))
        self.session.call("get_normal_keywords", filePath=pictures[-1], enorcn=0, preinput="")
        last = os.path.basename(pictures[-1])
        wait_until(lambda: any(json.loads(c["body"])["filename"] == last for c in self.charges()),
                   what="the last charge")
        self.assertEqual(len(self.charges()), saved + 1)

    def test_a_deeply_nested_answer_fails_its_picture_in_every_mode(self):
        for command, args, path, _, _, _ in MODES:
            with self.subTest(command=command):
                picture, = self.pictures(command + ".jpg")
                with open(picture, "rb") as f:
                    before = f.read()
                self.services.script(path=path, body=answer(DEEP))
                reply = self.session.call(command, filePath=picture, **args)
                self.assertEqual(reply, {"ok": False, "error": "Parse error: result text: recursion limit "
                                                               "exceeded at line 1 column 128"})
                with open(picture, "rb") as f:
                    self.assertEqual(f.read(), before)
                self.assertEqual(self.row(picture)["isdone"], 0)
        self.assertTrue(self.session.call("get_app_version")["ok"], "the runner still answers")
        self.assertEqual(self.charges(), [])

    def test_characters_xml_forbids_leave_the_answer_the_row_and_the_picture_alike(self):
        picture, = self.pictures("forbidden.jpg")
        result = dict(NORMAL_ANSWER, title_en="Red apple\ufffe on a wooden table\u0007",
                      keywords_en=["apple\ufffe", "\u001bred", "table\uffff"])
        self.services.script(path="/normal", body=answer(result))
        reply = self.session.call("get_normal_keywords", filePath=picture, enorcn=0, preinput="")
        self.assertTrue(reply["ok"], reply)
        value = reply["value"]
        self.assertEqual(value["title"], "Red apple on a wooden table")
        self.assertEqual(value["keywords"], ["apple", "red", "table"])
        row = self.row(picture)
        self.assertEqual((row["title"], row["keywords"]), (value["title"], "apple,red,table"))
        tags = exiftool(picture)
        self.assertEqual((tags["Title"], tags["Subject"]), (value["title"], value["keywords"]))
        self.assertEqual(tags["UserComment"], row["usercomment"])
        self.assertEqual(json.loads(row["usercomment"])["title_en"], value["title"])
        packet = subprocess.run(["exiftool", "-b", "-XMP", picture], capture_output=True, check=True).stdout
        xmllint = subprocess.run(["xmllint", "--noout", "-"], input=packet, capture_output=True)
        self.assertEqual(xmllint.returncode, 0, xmllint.stderr.decode())

    def test_a_save_that_fails_leaves_the_row_and_charges_nothing(self):
        blocked, last = self.pictures("blocked.jpg", "last.jpg")
        # An EXIF block too short to read: the picture reads and encodes (the
        # block is passed over), but the writer, which must carry the block's
        # entries over, refuses to rewrite it.
        with open(blocked, "rb") as picture:
            data = picture.read()
        with open(blocked, "wb") as picture:
            picture.write(data[:2] + b"\xff\xe1\x00\x0cExif\x00\x00XXXX" + data[2:])
        before = self.row(blocked)
        reply = self.session.call("get_getty_keywords", filePath=blocked, preinput="")
        self.assertTrue(reply["value"]["writefile"].startswith("error: Failed to write metadata: "), reply)
        self.assertEqual(self.row(blocked), before)
        self.assertTrue(self.session.call("get_getty_keywords", filePath=last, preinput="")["ok"])
        wait_until(lambda: self.charges(), what="the charge of the last picture")
        self.assertEqual([json.loads(c["body"])["filename"] for c in self.charges()], ["last.jpg"])

    def test_a_balance_fetched_after_generating_counts_every_picture_saved(self):
        pictures = self.pictures(*["counted%d.jpg" % i for i in range(6)])
        before = self.session.call("get_balance")["value"]
        # An account service slow to answer charges: more are queued than go out at once.
        self.services.script(path="/api/client_insertdeductions", answer="good", delay_ms=1500, times=len(pictures))
        for picture in pictures:
            reply = self.session.call("get_normal_keywords", filePath=picture, enorcn=0, preinput="")
            self.assertEqual(reply["value"]["writefile"], "success", reply)
        for command in ("get_balance", "check_login"):
            with self.subTest(command):
                after = self.session.call(command)["value"]
                self.assertEqual(after["balance"], before["balance"] - len(pictures))
        self.assertEqual(self.balance(), before["balance"] - len(pictures))


if __name__ == "__main__":
    unittest.main()
