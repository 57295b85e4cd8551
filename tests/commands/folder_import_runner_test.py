"""Folder import, metadata round trips and remove_metadata through the real
binaries: pictures are made with PIL, written by the program's own bridge
(metadata-probe write), imported with get_iptc and listed with load_from_sqlite."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

RUNNER = sys.argv.pop(1)
PROBE = sys.argv.pop(1)


def run(requests):
    """One reply or event per line, parsed."""
    lines = [json.dumps(r, ensure_ascii=False) for r in requests]
    out = subprocess.run([RUNNER], input="\n".join(lines) + "\n", capture_output=True, text=True, timeout=120,
                         check=True).stdout
    return [json.loads(line) for line in out.splitlines()]


def probe(*args):
    return subprocess.run([PROBE, *args], capture_output=True, text=True, timeout=60)


def import_and_list(paths):
    """The get_iptc answer and every row, by file name."""
    out = run([{"cmd": "get_iptc", "args": {"filePaths": paths}},
               {"cmd": "load_from_sqlite", "args": {"page": 1, "isdone": 2, "pagesize": 1000}}])
    replies = [line for line in out if "ok" in line]
    events = [line for line in out if "event" in line]
    rows = {row["file"]: row for row in replies[1]["value"]}
    return replies[0], events, rows


class FolderImportTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="folder_import_")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def picture(self, name, comment=None, size=(40, 30), **texts):
        path = os.path.join(self.dir, name)
        Image.new("RGB", size, (120, 80, 40)).save(path, "PNG" if name.lower().endswith(".png") else "JPEG")
        args = []
        for key, value in texts.items():
            args += ["--" + key, value]
        if comment is not None:
            args += ["--comment", comment]
        if args:
            written = probe("write", path, *args)
            self.assertEqual(written.returncode, 0, written.stderr)
        return path

    def test_flags_follow_the_stored_record(self):
        marker = '"lexinharbour":"%s"'
        cases = {
            # name: (user comment, isdone, iskeywords, isgetty, enorcn, method)
            "absent.jpg": (None, 0, 1, 0, 0, None),
            "camera.jpg": ("camera text", 0, 1, 0, 0, None),
            "array.jpg": ("[1,2]", 0, 1, 0, 0, None),
            "nomarker.jpg": ('{"method":1}', 0, 1, 0, 0, None),
            "foreign.jpg": ('{%s}' % (marker % "Lexinharbour"), 0, 1, 0, 0, None),
            "spaced.jpg": ('{%s}' % (marker % "lexinharbour "), 0, 1, 0, 0, None),
            "ours.jpg": ('{%s,"method":3,"iskeywords":1,"isgetty":0,"isdone":0}' % (marker % "lexinharbour"),
                         1, 1, 0, 0, 0),
            "older.png": ('{%s,"iskeywords":0,"isgetty":1,"enorcn":1}' % (marker % "ruruzuradadoduvur"),
                          1, 0, 1, 1, 2),
            "chinese.jpg": ('{%s,"method":2,"iskeywords":0}' % (marker % "岚港文签图录器"), 1, 0, 0, 0, 2),
            "wrongkinds.jpg": ('{%s,"method":"1","iskeywords":1.0,"isgetty":"1"}' % (marker % "lexinharbour"),
                               1, 1, 0, 0, 0),
        }
        paths = [self.picture(name, comment) for name, (comment, *_) in cases.items()]
        answer, events, rows = import_and_list(paths)
        self.assertEqual(answer, {"ok": True, "value": {"processed": len(cases), "success": True,
                                                        "total": len(cases)}})
        self.assertEqual(events[-1], {"event": "processing-complete",
                                      "payload": {"processed": len(cases), "total": len(cases)}})
        for name, (comment, isdone, iskeywords, isgetty, enorcn, method) in cases.items():
            row = rows[name]
            got = (row["usercomment"], row["isdone"], row["iskeywords"], row["isgetty"], row["enorcn"],
                   row["method"])
            self.assertEqual(got, (comment, isdone, iskeywords, isgetty, enorcn, method), name)

    def test_a_record_nested_too_deeply_is_unreadable_and_the_runner_goes_on(self):
        # 100,000 levels in the EXIF user comment of a PNG, past what an
        # argument may carry, so the EXIF block is made here.
        record = '{"lexinharbour":"lexinharbour","method":0,"enorcn":0,"deep":%s}' % ("[" * 100000 + "]" * 100000)
        path = os.path.join(self.dir, "deep.png")
        exif = Image.Exif()
        exif[0x8769] = {0x9286: b"ASCII\0\0\0" + record.encode()}
        Image.new("RGB", (40, 30), (120, 80, 40)).save(path, "PNG", exif=exif)
        with open(path, "rb") as picture:
            before = picture.read()
        out = run([{"cmd": "get_iptc", "args": {"filePaths": [path]}},
                   {"cmd": "get_single_file_by_path", "args": {"filepath": path}},
                   {"cmd": "translation", "args": {"targetLang": "cn"}},
                   {"cmd": "translation", "args": {"targetLang": "en"}},
                   {"cmd": "get_app_version", "args": {}}])
        replies = [line for line in out if "ok" in line]
        self.assertEqual(replies[0], {"ok": True, "value": {"processed": 1, "success": True, "total": 1}})
        row = replies[1]["value"]
        self.assertEqual((row["usercomment"], row["isdone"], row["method"]), (record, 0, None))
        self.assertEqual(replies[2:4], [{"ok": True, "value": False}] * 2)
        self.assertTrue(replies[4]["ok"], "the runner still answers")
        with open(path, "rb") as picture:
            self.assertEqual(picture.read(), before)

    def test_row_carries_the_visible_metadata_and_size(self):
        path = self.picture("visible.jpg", size=(4000, 3), title="Children's & <dogs>",
                            description='say "hi"', keywords="a,b c,中文")
        _, _, rows = import_and_list([path])
        row = rows["visible.jpg"]
        self.assertEqual((row["title"], row["description"], row["keywords"]),
                         ("Children's & <dogs>", 'say "hi"', "a,b c,中文"))
        self.assertEqual((row["imagewidth"], row["imageheight"]), (4000, 3))
        self.assertEqual((row["mimetype"], row["filetype"], row["filepath"]), ("image/jpeg", "JPG", path))

    def test_duplicates_missing_and_damaged_files_all_count(self):
        good = self.picture("a.jpeg")
        damaged = os.path.join(self.dir, "broken.PNG")
        with open(damaged, "wb") as f:
            f.write(b"not a picture at all")
        missing = os.path.join(self.dir, "gone")
        answer, events, rows = import_and_list([good, good, damaged, missing])
        self.assertEqual(answer["value"], {"processed": 4, "success": True, "total": 4})
        self.assertEqual(sorted(rows), ["a.jpeg", "broken.PNG", "gone"])
        self.assertEqual((rows["broken.PNG"]["mimetype"], rows["broken.PNG"]["filetype"]), ("image/png", "PNG"))
        self.assertEqual((rows["gone"]["mimetype"], rows["gone"]["filetype"]), ("image/jpeg", "UNKNOWN"))
        progress = [e["payload"] for e in events if e["event"] == "processing-progress"]
        self.assertEqual(sorted(p["processed"] for p in progress), [1, 2, 3, 4])
        self.assertEqual([p["progress"] for p in progress if p["processed"] == 4], [100])

    def test_round_trip_of_awkward_values(self):
        comment = json.dumps({"lexinharbour": "lexinharbour", "note": "x" * 30000, "q": "& < ' \""})
        values = {"title": "Tab\there & <b> 'q' \"d\" 😀", "description": "多行\n文字", "keywords": "a&b,c<d,e'f"}
        for name in ("r.jpg", "r.png"):
            path = self.picture(name, comment=comment, **values)
            read = json.loads(probe("read", path).stdout)
            self.assertEqual(read["Title"], values["title"], name)
            self.assertEqual(read["Description"], values["description"], name)
            self.assertEqual(read["Keywords"], values["keywords"].split(","), name)
            self.assertEqual(read["UserComment"], comment, name)
            # A second save of other values must not escape the kept ones again.
            self.assertEqual(probe("write", path, "--comment", "{}").returncode, 0)
            again = json.loads(probe("read", path).stdout)
            self.assertEqual(again["Title"], values["title"], name)
            self.assertEqual(again["Keywords"], values["keywords"].split(","), name)

    def test_remove_metadata_resets_the_record_and_keeps_the_visible_texts(self):
        path = self.picture("done.jpg", comment='{"lexinharbour":"lexinharbour","method":0}', title="Kept",
                            keywords="k1,k2")
        out = run([{"cmd": "get_iptc", "args": {"filePaths": [path]}},
                   {"cmd": "remove_metadata", "args": {"filePath": path, "json": "not json"}},
                   {"cmd": "get_single_file_by_path", "args": {"filepath": path}}])
        replies = [line for line in out if "ok" in line]
        self.assertEqual(replies[1], {"ok": True, "value": "success"})
        row = replies[2]["value"]
        self.assertEqual((row["title"], row["keywords"], row["isdone"], row["method"]), ("", "", 0, 1))
        record = json.loads(row["usercomment"])
        self.assertEqual(record["method"], 1)
        self.assertEqual(record["isdone"], 0)
        read = json.loads(probe("read", path).stdout)
        self.assertEqual((read["Title"], read["Keywords"]), ("Kept", ["k1", "k2"]))
        self.assertEqual(json.loads(read["UserComment"]), record)
        self.assertNotIn("lexinharbour", record)
        # Opened again, the picture is listed as not yet processed.
        _, _, rows = import_and_list([path])
        self.assertEqual((rows["done.jpg"]["isdone"], rows["done.jpg"]["iskeywords"]), (0, 1))

    def test_remove_metadata_of_a_missing_file_is_an_answer_not_a_failure(self):
        missing = os.path.join(self.dir, "nope.jpg")
        out = run([{"cmd": "remove_metadata", "args": {"filePath": missing, "json": ""}}])
        self.assertEqual(out, [{"ok": True, "value": "error: File not found: " + missing}])


if __name__ == "__main__":
    unittest.main()
