"""The folder and file housekeeping commands through the command-runner,
reply lines compared byte for byte."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

RUNNER = sys.argv.pop(1) if len(sys.argv) > 1 else "build/command-runner"


def run(requests):
    lines = [r if isinstance(r, str) else json.dumps(r, ensure_ascii=False) for r in requests]
    out = subprocess.run([RUNNER], input="\n".join(lines) + "\n", capture_output=True, text=True,
                         timeout=60, check=True).stdout
    return out.splitlines()


def value(ok_value):
    return '{"ok":true,"value":' + json.dumps(ok_value, ensure_ascii=False, separators=(",", ":"),
                                               sort_keys=True) + "}"


def error(text):
    return '{"ok":false,"error":' + json.dumps(text, ensure_ascii=False) + "}"


class FolderCommandsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="folder_commands_")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_open_folder_answers_the_pictures_of_the_picked_folder(self):
        open(os.path.join(self.dir, "a.jpg"), "w").close()
        open(os.path.join(self.dir, "b.txt"), "w").close()
        empty = os.path.join(self.dir, "empty")
        os.mkdir(empty)
        got = run([{"dialog": {"folder": self.dir}}, {"cmd": "open_folder", "args": {}},
                   {"dialog": {"cancel": True}}, {"cmd": "open_folder", "args": {}},
                   {"dialog": {"folder": empty}}, {"cmd": "open_folder", "args": {}},
                   {"dialog": {"folder": os.path.join(self.dir, "gone")}}, {"cmd": "open_folder", "args": {}}])
        self.assertEqual(got, [
            value({"folderPath": self.dir, "imageFiles": [os.path.join(self.dir, "a.jpg")]}),
            value({"error": True, "message": "用户取消了选择文件夹"}),
            value({"error": True, "message": "未找到图像文件或文件夹中不包含支持的图像文件。"}),
            error("No such file or directory (os error 2)"),
        ])

    def test_reload_folder_keeps_the_path_as_given(self):
        open(os.path.join(self.dir, "a.PNG"), "w").close()
        got = run([{"cmd": "reload_folder", "args": {"folderPath": self.dir + "/"}},
                   {"cmd": "reload_folder", "args": {"folderPath": ""}},
                   {"cmd": "reload_folder", "args": {}}])
        self.assertEqual(got, [
            value({"folderPath": self.dir + "/", "imageFiles": [self.dir + "/a.PNG"]}),
            error("No such file or directory (os error 2)"),
            error("invalid args `folderPath` for command `reload_folder`: command reload_folder "
                  "missing required key folderPath"),
        ])


class DeleteTempFileTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="delete_temp_file_")

    def tearDown(self):
        shutil.rmtree(self.dir)

    def test_replies(self):
        picture = os.path.join(self.dir, "a.jpg")
        for name in ("a.jpg", "a.jpg_exiftool_temp", "x_exiftool_temp", "z_EXIFTOOL_TEMP"):
            open(os.path.join(self.dir, name), "w").close()
        os.mkdir(os.path.join(self.dir, "d_exiftool_temp"))
        got = run([{"cmd": "delete_temp_file", "args": {"singleOrAll": 0, "filePath": picture}},
                   {"cmd": "delete_temp_file", "args": {"singleOrAll": 0, "filePath": picture}},
                   {"cmd": "delete_temp_file", "args": {"singleOrAll": -1, "filePath": self.dir}},
                   {"cmd": "delete_temp_file", "args": {"singleOrAll": 7, "filePath": self.dir}},
                   {"cmd": "delete_temp_file", "args": {"singleOrAll": 1, "filePath": picture}},
                   {"cmd": "delete_temp_file", "args": {"singleOrAll": "1", "filePath": picture}}])
        self.assertEqual(got[:5], [
            '{"ok":true,"value":{"message":"文件删除成功","success":true}}',
            '{"ok":true,"value":{"message":"文件不存在","success":false}}',
            '{"ok":true,"value":{"message":"成功删除 1 个临时文件","success":true}}',
            '{"ok":true,"value":{"message":"成功删除 0 个临时文件","success":true}}',
            error("Not a directory (os error 20)"),
        ])
        self.assertTrue(got[5].startswith('{"ok":false,"error":"invalid args `singleOrAll` for command '
                                          '`delete_temp_file`: '), got[5])
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.jpg", "d_exiftool_temp", "z_EXIFTOOL_TEMP"])


class RenameShaTest(unittest.TestCase):
    def test_empty_library_answers_an_empty_array(self):
        self.assertEqual(run([{"cmd": "drop_table", "args": {}}, {"cmd": "rename_sha", "args": {}}]),
                         ['{"ok":true,"value":true}', '{"ok":true,"value":[]}'])


if __name__ == "__main__":
    unittest.main()
