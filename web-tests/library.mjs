// Pictures and sheets for the screen tests: pictures are made by Pillow and
// given stored results through build/metadata-probe (the program's own
// writer); exported sheets are read back by Python's csv module and openpyxl.
import { execFileSync } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';

const PYTHON = '/usr/bin/python3';
const buildDir = process.env.LEXIN_BUILD_DIR;

function python(script, input) {
  return JSON.parse(execFileSync(PYTHON, ['-c', script], { input: JSON.stringify(input), encoding: 'utf8' }));
}

export function scratchFolder(prefix) {
  return mkdtemp(path.join(tmpdir(), prefix));
}

// The folders of pictures one test file makes, removed together at its end.
export class PictureFolders {
  constructor(prefix) {
    this.prefix = prefix;
    this.made = [];
  }

  async with(specs) {
    const folder = await scratchFolder(this.prefix);
    this.made.push(folder);
    makePictures(folder, specs);
    return folder;
  }

  async removeAll() {
    for (const folder of this.made) await rm(folder, { recursive: true, force: true });
  }
}

// Each spec: { name, width = 8, height = 6 }; the format follows the extension.
export function makePictures(folder, specs) {
  python(`
import json, os, sys
from PIL import Image
job = json.load(sys.stdin)
for spec in job["specs"]:
    target = os.path.join(job["folder"], spec["name"])
    kind = "PNG" if target.lower().endswith(".png") else "JPEG"
    Image.new("RGB", (spec.get("width", 8), spec.get("height", 6)), (200, 120, 40)).save(target, kind)
print("[]")
`, { folder, specs });
  return specs.map((spec) => path.join(folder, spec.name));
}

// Many copies of one small PNG, n0000.png onwards.
export function makeManyPictures(folder, count) {
  python(`
import io, json, os, sys
from PIL import Image
job = json.load(sys.stdin)
buffer = io.BytesIO()
Image.new("RGB", (4, 3), (40, 120, 200)).save(buffer, "PNG")
for index in range(job["count"]):
    with open(os.path.join(job["folder"], "n%04d.png" % index), "wb") as picture:
        picture.write(buffer.getvalue())
print("[]")
`, { folder, count });
}

// Writes a stored result into the picture as the program would: title,
// description, keywords and the record's JSON text as the user comment.
export function storeResult(file, record, { title = '', description = '', keywords = [] } = {}) {
  execFileSync(path.join(buildDir, 'metadata-probe'), ['write', file, '--title', title, '--description', description,
    '--keywords', keywords.join(','), '--comment', JSON.stringify(record)]);
}

export function readCsv(file) {
  return python(`
import csv, json, sys
with open(json.load(sys.stdin), newline="", encoding="utf-8") as handle:
    print(json.dumps(list(csv.reader(handle))))
`, file);
}

export function readXlsx(file) {
  return python(`
import json, sys, openpyxl
book = openpyxl.load_workbook(json.load(sys.stdin))
sheet = book.active
rows = [["" if cell is None else cell for cell in row] for row in sheet.iter_rows(values_only=True)]
print(json.dumps({"sheets": book.sheetnames, "rows": rows}))
`, file);
}

// The user's view of the picture's metadata, as exiftool reads it.
export function readWithExiftool(file) {
  return JSON.parse(execFileSync('exiftool', ['-json', '-XMP:Title', '-XMP:Description', '-XMP:Subject',
    '-EXIF:UserComment', file], { encoding: 'utf8' }))[0];
}
