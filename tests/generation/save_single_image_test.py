"""save_single_image through the real command-runner, with exiftool as the
independent reader of what went into the pictures, and the folder import
reading the stored record back. Usage: save_single_image_test.py RUNNER"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from PIL import Image

RUNNER = sys.argv.pop(1)


def run(requests):
    lines = [json.dumps(r, ensure_ascii=False) for r in requests]
    out = subprocess.run([RUNNER], input="\n".join(lines) + "\n", capture_output=True, text=True, timeout=120,
                         check=True).stdout
    return [json.loads(line) for line in out.splitlines() if not line.startswith('{"event"')]


def exiftool(path):
    out = subprocess.run(["exiftool", "-j", "-struct", "-XMP-dc:Title", "-XMP-dc:Description", "-XMP-dc:Subject",
                          "-EXIF:UserComment", path], capture_output=True, text=True, check=True).stdout
    return json.loads(out)[0]


RESULTS = {
    # method: (result object, title, keywords written)
    0: ({"title_en": "Harbour at dusk with boats", "title_cn": "黄昏的港口", "keywords_en": ["harbour", "boat"],
         "keywords_cn": ["港口", "船"], "description_en": "Boats & water.", "description_cn": "船和水。", "enorcn": 1},
        "黄昏的港口", ["港口", "船"]),
    1: ({"title": "Getty harbour", "description": "Editorial.", "keywords": ["harbour", "dusk"]},
        "Getty harbour", ["harbour", "dusk"]),
    2: ({"prompt1": "a harbour at dusk", "title_en": "Prompt title", "keywords_en": ["p"]},
        "Prompt title", ["p"]),
    3: ({"title_en": "Harbour", "keywords_en": ["sea", "sky"], "description_en": "D", "enorcn": 0},
        "Harbour", ["sea", "sky"]),
    4: ({"title_en": "Getty enhanced", "keywords_en": ["fallback"]}, "Getty enhanced", ["fallback"]),
}


class SaveSingleImage(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="save_single_image_")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def picture(self, name):
        path = os.path.join(self.dir, name)
        Image.new("RGB", (40, 30), (20, 90, 160)).save(path, "PNG" if name.endswith(".png") else "JPEG")
        return path

    def test_each_group_is_read_back_by_exiftool_and_by_the_import(self):
        paths = {(method, ext): self.picture("m%d.%s" % (method, ext)) for method in RESULTS for ext in ("jpg", "png")}
        requests = [{"cmd": "get_iptc", "args": {"filePaths": list(paths.values())}}]
        for (method, _), path in paths.items():
            requests.append({"cmd": "save_single_image",
                             "args": {"method": method, "filePath": path, "jsonData": RESULTS[method][0]}})
        requests.append({"cmd": "load_from_sqlite", "args": {"page": 1, "isdone": 2, "pagesize": 100}})
        replies = run(requests)
        for reply in replies[1:-1]:
            self.assertEqual(reply, {"ok": True, "value": {"writefile": "success"}})
        rows = {row["filepath"]: row for row in replies[-1]["value"]}

        for (method, ext), path in paths.items():
            result, title, keywords = RESULTS[method]
            tags = exiftool(path)
            row = rows[path]
            self.assertEqual(tags["Title"], title, path)
            subject = tags["Subject"]
            self.assertEqual(subject if isinstance(subject, list) else [subject], keywords, path)
            self.assertEqual(tags["UserComment"], row["usercomment"], path)
            record = json.loads(row["usercomment"])
            self.assertEqual(record["lexinharbour"], "lexinharbour")
            self.assertEqual(record["method"], method)
            self.assertEqual((row["title"], row["keywords"], row["isdone"], row["method"]),
                             (title, ",".join(keywords), 1, method))

        # Opening the folder again takes the flags back from the stored records;
        # the import derives the method from them (enhanced modes list as their base mode).
        again = run([{"cmd": "get_iptc", "args": {"filePaths": list(paths.values())}},
                     {"cmd": "load_from_sqlite", "args": {"page": 1, "isdone": 1, "pagesize": 100}}])
        reopened = {row["filepath"]: row for row in again[-1]["value"]}
        self.assertEqual(set(reopened), set(paths.values()))
        for (method, _), path in paths.items():
            self.assertEqual((reopened[path]["method"], reopened[path]["isgetty"]),
                             ({3: 0, 4: 1}.get(method, method), 1 if method in (1, 4) else 0))

    def test_a_failed_write_is_an_answer_and_leaves_the_row(self):
        path = os.path.join(self.dir, "broken.jpg")
        with open(path, "wb") as out:
            out.write(b"not a picture")
        replies = run([{"cmd": "get_iptc", "args": {"filePaths": [path]}},
                       {"cmd": "save_single_image", "args": {"method": 0, "filePath": path, "jsonData": RESULTS[0][0]}},
                       {"cmd": "get_single_file_by_path", "args": {"filepath": path}}])
        self.assertTrue(replies[1]["value"]["writefile"].startswith("error: Failed to write metadata: "))
        self.assertEqual((replies[2]["value"]["isdone"], replies[2]["value"]["usercomment"]), (0, None))
        with open(path, "rb") as written:
            self.assertEqual(written.read(), b"not a picture")


if __name__ == "__main__":
    unittest.main()
