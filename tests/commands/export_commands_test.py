"""The exports through the command-runner binary, read back by independent
readers: Python's csv module for CSV, openpyxl for XLSX."""
import csv
import json
import os
import subprocess
import sys
import tempfile
import unittest

import openpyxl

RUNNER = sys.argv.pop(1) if len(sys.argv) > 1 else "build/command-runner"
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")

ZOVIRUD_HEADER = ["图片文件名", "图片标题", "图片关键字", "核心关键词", "图片类型", "图片分类", "AI工具"]


def run(requests):
    lines = [json.dumps(r, ensure_ascii=False) for r in requests]
    out = subprocess.run([RUNNER], input="\n".join(lines) + "\n", capture_output=True, text=True,
                         timeout=60, check=True).stdout
    return [json.loads(line) for line in out.splitlines()]


def export(command, args, path):
    dialog = {"dialog": {"save": path}} if path else {"dialog": {"cancel": True}}
    return run([dialog, {"cmd": command, "args": args}])[0]


def save_csv(rows, path, stockname=""):
    return export("save_csv", {"dataToSave": rows, "stockname": stockname}, path)


def export_to_xlsx(rows, path, xlsx_type=None):
    args = {"jsonDataArray": rows}
    if xlsx_type is not None:
        args["xlsxType"] = xlsx_type
    return export("export_to_xlsx", args, path)


def sheet_rows(path):
    """Each row as (value, data_type, number_format) per cell."""
    book = openpyxl.load_workbook(path)
    assert book.sheetnames == ["工作表1"], book.sheetnames
    return [[(c.value, c.data_type, c.number_format) for c in row] for row in book["工作表1"].iter_rows()]


class ExportsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def test_export_rows_of_an_empty_library(self):
        got = run([{"cmd": "get_filedata_to_export", "args": {"method": 1}},
                   {"cmd": "get_filedata_to_export", "args": {"method": "1"}}])
        self.assertEqual(got[0], {"ok": True, "value": []})
        self.assertFalse(got[1]["ok"])

    def test_csv_is_the_golden_file_and_reads_back(self):
        with open(os.path.join(FIXTURES, "export_golden.json"), encoding="utf-8") as f:
            rows = json.load(f)
        target = self.path("golden.csv")
        self.assertEqual(save_csv(rows, target, "shutterstock"),
                         {"ok": True, "value": {"filePath": target, "success": True}})
        with open(target, "rb") as got, open(os.path.join(FIXTURES, "export_golden.csv"), "rb") as want:
            self.assertEqual(got.read(), want.read())
        with open(target, newline="", encoding="utf-8") as f:
            read_back = list(csv.reader(f))
        self.assertEqual(read_back, [
            ["Count", "Done", "Filename", "Keywords", "Note", "Size, px", "Title"],
            ["12", "true", "a.jpg", '["cat","dog"]', "null", "12", "plain"],
            ["-1.5", "false", 'say "hi"', "[]", "line one\nline two", "", "a,b"],
            ["0", "", "semi;colon", "", '{"k":"v,w"}', "", "carriage\rreturn"],
            ["1e+21", "null", "猫.png", '["a,b","c\\"d"]', "  kept  ", "", ""],
        ])

    def test_xlsx_generic_layout_reads_back_with_its_cell_kinds(self):
        rows = [
            {"Title": "a title", "Keywords": "12", "Filename": "a.jpg", "Count": 12, "Done": True,
             "Note": None, "List": ["x"]},
            5,
            {"Filename": "b.jpg", "Count": 1.5, "Done": False, "Other": "ignored"},
        ]
        target = self.path("generic.xlsx")
        self.assertEqual(export_to_xlsx(rows, target), {"ok": True, "value": "导出成功"})
        text = lambda value: (value, "s", "@")
        empty = (None, "n", "@")
        self.assertEqual(sheet_rows(target), [
            [text(k) for k in ["Count", "Done", "Filename", "Keywords", "List", "Note", "Title"]],
            [(12, "n", "General"), (True, "b", "General"), text("a.jpg"), text("12"), empty, empty,
             text("a title")],
            [(1.5, "n", "General"), (False, "b", "General"), text("b.jpg"), empty, empty, empty, empty],
        ])

    def test_xlsx_zovirud_layout_has_the_fixed_header(self):
        rows = ["a string uses no row",
                {"图片文件名": "a.jpg", "图片标题": "标题", "图片关键字": "cat,dog", "Other": "x"}]
        target = self.path("zovirud.xlsx")
        self.assertEqual(export_to_xlsx(rows, target, "zovirud"), {"ok": True, "value": "导出成功"})
        got = sheet_rows(target)
        self.assertEqual(len(got), 2)
        self.assertEqual(got[0], [(h, "s", "@") for h in ZOVIRUD_HEADER])
        self.assertEqual([v for v, _, _ in got[1]], ["a.jpg", "标题", "cat,dog", None, None, None, None])
        self.assertEqual({f for _, _, f in got[1]}, {"@"})

    def test_cancel_and_nothing_to_export_write_nothing(self):
        target = self.path("none")
        cases = [
            (save_csv([{"a": 1}], None), {"error": "用户取消保存", "success": False}),
            (export_to_xlsx([{"a": 1}], None), "导出取消"),
            (save_csv([], target), {"error": "没有数据可导出", "success": False}),
            (export_to_xlsx([], target), "没有数据可导出"),
            (export_to_xlsx(["text", {"a": 1}], target, "Zovirud"), "数据格式错误"),
        ]
        for got, want in cases:
            self.assertEqual(got, {"ok": True, "value": want})
        self.assertEqual(os.listdir(self.dir.name), [])

    def test_writer_errors_fail_the_call_and_keep_the_old_file(self):
        missing = self.path("missing/out.csv")
        for reply in (save_csv([{"a": 1}], missing), export_to_xlsx([{"a": 1}], missing)):
            self.assertFalse(reply["ok"])
            self.assertIn("No such file or directory", reply["error"])
        target = self.path("old.xlsx")
        with open(target, "w") as f:
            f.write("old")
        self.assertEqual(export_to_xlsx([{"a": "x" * 32768}], target),
                         {"ok": False, "error": "String exceeds Excel's limit of 32,767 characters."})
        with open(target) as f:
            self.assertEqual(f.read(), "old")
        self.assertEqual(os.listdir(self.dir.name), ["old.xlsx"])


if __name__ == "__main__":
    unittest.main()
