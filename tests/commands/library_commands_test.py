"""The library commands through the command-runner binary, on the table as a
fresh process has it: exact reply lines, in request order."""
import unittest

# Takes the runner path from the command line, as that test does.
from command_runner_test import run


class LibraryCommandsTest(unittest.TestCase):
    def test_empty_library_replies_byte_for_byte(self):
        cases = [
            ('{"cmd":"get_files_number_by_conditions","args":{"isdone":2}}', '{"ok":true,"value":0}'),
            ('{"cmd":"load_from_sqlite","args":{"page":1,"isdone":2,"pagesize":10}}', '{"ok":true,"value":[]}'),
            ('{"cmd":"get_count_by_page","args":{"isdone":1,"pagesize":10}}',
             '{"ok":true,"value":[{"pagenumber":0}]}'),
            ('{"cmd":"get_count_by_page","args":{"isdone":2,"pagesize":0}}',
             '{"ok":false,"error":"Invalid column type Null at index: 0, name: pagenumber"}'),
            ('{"cmd":"get_selected_files_number"}', '{"ok":true,"value":0}'),
            ('{"cmd":"get_selected_file_paths","args":{}}', '{"ok":true,"value":[]}'),
            ('{"cmd":"drop_table","args":{}}', '{"ok":true,"value":true}'),
            ('{"cmd":"drop_table","args":{}}', '{"ok":true,"value":true}'),
            ('{"cmd":"select_all_update","args":{"isselected":1,"isdone":2}}', '{"ok":true,"value":true}'),
            ('{"cmd":"select_single_update","args":{"filepath":"/x.jpg","isselected":1}}',
             '{"ok":true,"value":true}'),
            ('{"cmd":"get_single_file_by_path","args":{"filepath":"/x.jpg"}}', '{"ok":true,"value":{}}'),
            ('{"cmd":"get_data_to_edit","args":{"filepath":"/x.jpg"}}', '{"ok":true,"value":{}}'),
            ('{"cmd":"load_from_sqlite","args":{"page":2147483647,"isdone":0,"pagesize":2147483647}}',
             '{"ok":true,"value":[]}'),
            ('{"cmd":"select_single_update","args":{"filepath":1,"isselected":1}}',
             '{"ok":false,"error":"invalid args `filepath` for command `select_single_update`: invalid type: '
             'integer `1`, expected a string"}'),
        ]
        got = run([c for c, _ in cases])
        self.assertEqual(len(got), len(cases))
        for (request, expected), line in zip(cases, got):
            self.assertEqual(line, expected, request)

    def test_calls_arriving_together_are_all_answered(self):
        requests = ['{"cmd":"get_files_number_by_conditions","args":{"isdone":2},"async":true}'] * 30
        got = run(requests + ['{"cmd":"drop_table"}'])
        self.assertEqual(sorted(got), sorted(['{"ok":true,"value":0}'] * 30 + ['{"ok":true,"value":true}']))


if __name__ == "__main__":
    unittest.main()
