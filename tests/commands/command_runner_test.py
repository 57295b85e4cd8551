"""Round trips through the command-runner binary: one request per line in,
one reply per line out, in request order."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

RUNNER = sys.argv.pop(1) if len(sys.argv) > 1 else "build/command-runner"


def run(lines):
    out = subprocess.run([RUNNER], input="\n".join(lines) + "\n", capture_output=True, text=True,
                         timeout=60, check=True).stdout
    return out.splitlines()


class CommandRunnerTest(unittest.TestCase):
    def test_replies_byte_for_byte(self):
        cases = [
            ('{"cmd":"get_app_version","args":{}}', '{"ok":true,"value":"1.0.9"}'),
            ('{"cmd":"nope","args":{}}', '{"ok":false,"error":"Command nope not found"}'),
            ('{"cmd":"get_normal_keywords","args":{"enorcn":0,"preinput":""}}',
             '{"ok":false,"error":"invalid args `filePath` for command `get_normal_keywords`: command '
             'get_normal_keywords missing required key filePath"}'),
        ]
        got = run([c for c, _ in cases])
        self.assertEqual(len(got), len(cases))
        for (request, expected), line in zip(cases, got):
            self.assertEqual(line, expected, request)

    def test_bad_lines_get_a_reply_and_do_not_stop_the_runner(self):
        got = run(["not json", '{"cmd":"get_app_version"}'])
        self.assertFalse(json.loads(got[0])["ok"])
        self.assertEqual(json.loads(got[1]), {"ok": True, "value": "1.0.9"})

    def test_diagnostic_lines_stay_off_the_reply_channel(self):
        # The export rows trace their SQL on the program's standard output;
        # inside the runner that output is standard error.
        done = subprocess.run([RUNNER], input='{"cmd":"get_filedata_to_export","args":{"method":1}}\n',
                              capture_output=True, text=True, timeout=60, check=True)
        self.assertEqual(done.stdout.splitlines(), ['{"ok":true,"value":[]}'])
        self.assertIn("[DEBUG get_done_file_data] SQL: ", done.stderr)

    def test_malformed_and_deep_requests_are_refused_and_the_runner_goes_on(self):
        deep = "[" * 100000 + "]" * 100000
        just_too_deep = "[" * 32 + "]" * 32  # inside the args object, itself one level
        deepest_allowed = "[" * 31 + "]" * 31
        requests = [
            '{"cmd":"get_app_version","async":"yes"}',
            '{"cmd":1,"args":{}}',
            '{"cmd":"get_iptc","args":{"filePaths":' + deep + '}}',
            '{"cmd":"get_iptc","args":{"filePaths":' + just_too_deep + '}}',
            '{"cmd":"get_iptc","args":{"filePaths":' + deepest_allowed + '}}',
            '{"dialog":' + deep + '}',
            '{"cmd":"get_app_version"}',
        ]
        got = [json.loads(line) for line in run(requests)]
        self.assertEqual(len(got), len(requests))
        for reply in got[:4] + got[5:6]:
            self.assertFalse(reply["ok"], reply)
            self.assertTrue(reply["error"].startswith("command-runner: "), reply)
        for reply in (got[2], got[3], got[5]):
            self.assertIn("nested deeper than 32 levels", reply["error"])
        # Within the limit the command itself reads the arguments.
        self.assertEqual(got[4], {"ok": False, "error": "invalid args `filePaths` for command `get_iptc`: invalid "
                                                        "type: sequence, expected a string"})
        self.assertEqual(got[6], {"ok": True, "value": "1.0.9"})

    def test_a_nul_byte_in_any_path_is_refused_and_touches_nothing(self):
        with tempfile.TemporaryDirectory() as folder:
            files = {
                "victim.txt": b"precious",
                "victim.txt_exiftool_temp": b"kept too",
                "b.jpg": b"\xff\xd8 not really a picture",
                "old_exiftool_temp": b"a temporary copy",
            }
            for name, data in files.items():
                with open(os.path.join(folder, name), "wb") as out:
                    out.write(data)
            victim = os.path.join(folder, "victim.txt") + "\u0000"
            picture = os.path.join(folder, "b.jpg") + "\u0000.jpg"
            whole_folder = folder + "\u0000/elsewhere"
            # Every command that takes a path, each with a NUL byte in it; the
            # text before the NUL names a real file or folder.
            cases = [
                ("delete_temp_file", {"singleOrAll": 0, "filePath": victim}, "filePath"),
                ("delete_temp_file", {"singleOrAll": 1, "filePath": whole_folder}, "filePath"),
                ("remove_metadata", {"filePath": picture, "json": "{}"}, "filePath"),
                ("reload_folder", {"folderPath": whole_folder}, "folderPath"),
                ("get_iptc", {"filePaths": [os.path.join(folder, "b.jpg"), picture]}, "filePaths"),
                ("get_normal_keywords", {"filePath": picture, "enorcn": 0, "preinput": ""}, "filePath"),
                ("get_normal_enhanced_keywords", {"filePath": picture, "enorcn": 0, "preinput": ""}, "filePath"),
                ("get_getty_keywords", {"filePath": picture, "preinput": ""}, "filePath"),
                ("get_getty_enhanced_keywords", {"filePath": picture, "preinput": ""}, "filePath"),
                ("get_prompt_keywords", {"filePath": picture}, "filePath"),
                ("batch_process_keywords",
                 {"filePaths": [picture], "method": 0, "enorcn": 0, "preinput": ""}, "filePaths"),
                ("save_single_image", {"method": 0, "filePath": picture, "jsonData": {}}, "filePath"),
                ("select_single_update", {"filepath": picture, "isselected": 1}, "filepath"),
                ("get_single_file_by_path", {"filepath": picture}, "filepath"),
                ("get_data_to_edit", {"filepath": picture}, "filepath"),
            ]
            before = {name: os.stat(os.path.join(folder, name)) for name in files}
            got = run([json.dumps({"cmd": cmd, "args": args}) for cmd, args, _ in cases])
            self.assertEqual(len(got), len(cases))
            for (cmd, _, key), line in zip(cases, got):
                self.assertEqual(json.loads(line), {
                    "ok": False,
                    "error": f"invalid args `{key}` for command `{cmd}`: invalid value: a string holding a NUL "
                             "byte, expected a path"}, cmd)
            self.assertEqual(sorted(os.listdir(folder)), sorted(files))
            for name, data in files.items():
                path = os.path.join(folder, name)
                with open(path, "rb") as kept:
                    self.assertEqual(kept.read(), data, name)
                self.assertEqual(os.stat(path).st_mtime_ns, before[name].st_mtime_ns, name)
                self.assertEqual(os.stat(path).st_ino, before[name].st_ino, name)


if __name__ == "__main__":
    unittest.main()
