"""Round trips through the command-runner binary: one request per line in,
one reply per line out, in request order."""
import json
import subprocess
import sys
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


if __name__ == "__main__":
    unittest.main()
