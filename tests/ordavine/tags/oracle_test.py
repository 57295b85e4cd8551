#!/usr/bin/env python3
"""Independent readers check what metadata-probe writes.

Makes JPEG and PNG pictures of several shapes with convert, cjpeg and
exiftool, writes tags the way the application does, then asks exiftool,
exiv2, pngcheck and djpeg what the files hold. Usage: oracle_test.py PROBE
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from picture_bytes import png_chunk, png_chunks, read_file, write_file  # noqa: E402

PROBE = sys.argv.pop(1) if len(sys.argv) > 1 else "build/metadata-probe"

TITLE = "Fish & <chips> 'n' \"more\" 鱼 🐟"
DESCRIPTION = "Harbour at dusk — 港口 & boats <3"
KEYWORDS = ["sea & sky", "<tag>", "it's", "\"quoted\"", "港口", "🌊"]
COMMENT = json.dumps({"lexinharbour": True, "notes": ["<&'\"> 中文 😀 " + str(i) for i in range(500)]},
                     ensure_ascii=False)  # about 30 KB


def run(*args, check=True):
    return subprocess.run(args, check=check, capture_output=True)


def application_tags(title, description, keywords, comment):
    joined = ",".join(keywords)
    maps = {name: {"Title": title, "Headline": title, "Description": description} for name in ("exif", "iptc", "xmp")}
    maps["xmp"]["Caption-Abstract"] = description
    maps["iptc"]["Keywords"] = maps["xmp"]["Keywords"] = maps["xmp"]["Subject"] = joined
    maps["exif"]["UserComment"] = maps["xmp"]["UserComment"] = comment
    maps["exif"]["XResolution"] = maps["exif"]["YResolution"] = "350"
    return dict(maps, keyword_list=keywords)


def write_tags(path, tags):
    result = run(PROBE, "write-tags", path, json.dumps(tags, ensure_ascii=False), check=False)
    if result.returncode != 0:
        raise AssertionError("write-tags failed: " + result.stderr.decode())


# JPEG and PNG structure, walked independently of the code under test.
def jpeg_segments(data):
    """(marker, bytes) for each segment up to SOS, then ("scan", rest)."""
    out, pos = [], 2
    while pos < len(data):
        if data[pos] != 0xFF:
            out.append(("stray", data[pos:pos + 1]))
            pos += 1
            continue
        code = data[pos + 1]
        if code in (0xFF, 0x00):
            out.append(("stray", data[pos:pos + 1]))
            pos += 1
            continue
        if code == 0xDA:
            out.append(("scan", data[pos:]))
            break
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        out.append((code, data[pos:pos + 2 + length]))
        pos += 2 + length
    return out


def is_metadata_app1(marker, segment):
    return marker == 0xE1 and (segment[4:10] == b"Exif\0\0" or segment[4:33] == b"http://ns.adobe.com/xap/1.0/\0")


def insert_png_chunks(data, before_idat, after_idat=b""):
    first_idat = data.index(b"IDAT") - 4
    last_iend = data.index(b"IEND") - 4
    return data[:first_idat] + before_idat + data[first_idat:last_iend] + after_idat + data[last_iend:]


OLD_PACKET = ('<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
              '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" '
              'xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title><rdf:Alt><rdf:li xml:lang="x-default">old title'
              '</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>')


class Oracle(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="ordavine_oracle_")
        cls.base_jpeg = os.path.join(cls.dir, "base.jpg")
        run("convert", "-size", "96x64", "plasma:red-blue", "-seed", "7", "-quality", "90", cls.base_jpeg)
        run("exiftool", "-q", "-overwrite_original", "-EXIF:Make=Canon", "-EXIF:Model=EOS",
            "-XMP-dc:Title=old title", "-XMP-dc:Subject=old", cls.base_jpeg)
        cls.base_png = os.path.join(cls.dir, "base.png")
        run("convert", "-size", "40x30", "gradient:red-blue", cls.base_png)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def path(self, name, data):
        return write_file(self.dir, name, data)

    def read_base(self, path):
        return read_file(path)

    def jpeg_variants(self):
        base = self.read_base(self.base_jpeg)
        segments = jpeg_segments(base)
        app0 = next(s for m, s in segments if m == 0xE0)
        exif = next(s for m, s in segments if m == 0xE1 and s[4:10] == b"Exif\0\0")
        without = base.replace(app0, b"").replace(exif, b"")
        ppm = os.path.join(self.dir, "base.ppm")
        run("convert", self.base_jpeg, ppm)
        plain = run("cjpeg", "-quality", "80", ppm).stdout
        dqt = base.index(b"\xff\xdb")
        return {
            "exif_after_jfif.jpg": base,
            "exif_before_jfif.jpg": base[:2] + exif + app0 + without[2:],
            "fill_bytes.jpg": base[:dqt] + b"\xff\xff\xff" + base[dqt:],
            "stray_ff00.jpg": base[:dqt] + b"\xff\x00" + base[dqt:],
            "cjpeg_plain.jpg": plain,
        }

    def png_variants(self):
        base = self.read_base(self.base_png)
        packet = OLD_PACKET.encode()
        exif = self.exif_block()
        return {
            "text.png": insert_png_chunks(base, png_chunk(b"tEXt", b"Keywords\0old, older")),
            "ztxt.png": insert_png_chunks(base, png_chunk(b"zTXt", b"Comment\0\0" + zlib.compress(b"zipped"))),
            "itxt_plain.png": insert_png_chunks(base, png_chunk(b"iTXt", b"XML:com.adobe.xmp\0\0\0\0\0" + packet)),
            "itxt_zipped.png": insert_png_chunks(
                base, png_chunk(b"iTXt", b"XML:com.adobe.xmp\0\1\0\0\0" + zlib.compress(packet))),
            "exif_before_idat.png": insert_png_chunks(base, png_chunk(b"eXIf", exif)),
            "exif_after_idat.png": insert_png_chunks(base, b"", png_chunk(b"eXIf", exif)),
        }

    def exif_block(self):
        """A little-endian EXIF block as exiftool writes it, taken from a JPEG."""
        scratch = os.path.join(self.dir, "exif_source.jpg")
        shutil.copy(self.base_jpeg, scratch)
        run("exiftool", "-q", "-overwrite_original", "-all=", "-EXIF:Make=Nikon", "-ExifByteOrder=II", scratch)
        data = self.read_base(scratch)
        segment = next(s for m, s in jpeg_segments(data) if m == 0xE1 and s[4:10] == b"Exif\0\0")
        return segment[10:]

    def check_readers(self, path):
        tags = json.loads(run("exiftool", "-j", "-struct", "-XMP-dc:Title", "-XMP-dc:Description", "-XMP-dc:Subject",
                              "-EXIF:UserComment", "-EXIF:XResolution", path).stdout)[0]
        self.assertEqual(tags["Title"], TITLE)
        self.assertEqual(tags["Description"], DESCRIPTION)
        self.assertEqual(tags["Subject"], KEYWORDS)
        self.assertEqual(tags["UserComment"], COMMENT)
        self.assertEqual(tags["XResolution"], 350)

        xmp = run("exiv2", "-px", path, check=False)
        self.assertEqual(xmp.returncode, 0, xmp.stderr.decode())
        self.assertNotIn(b"rror", xmp.stderr)
        printed = run("exiv2", "-pa", "-K", "Xmp.dc.title", "-K", "Xmp.dc.description", "-K", "Xmp.dc.subject",
                      "-K", "Exif.Photo.UserComment", path, check=False).stdout.decode()
        self.assertIn(TITLE, printed)
        self.assertIn(DESCRIPTION, printed)
        self.assertIn(", ".join(KEYWORDS), printed)
        self.assertIn(COMMENT[:200], printed)

    def check_idempotent(self, path):
        tags = application_tags(TITLE, DESCRIPTION, KEYWORDS, COMMENT)
        once = self.read_base(path)
        write_tags(path, tags)
        self.assertEqual(self.read_base(path), once, "a second write changed " + path)

    def test_jpeg(self):
        tags = application_tags(TITLE, DESCRIPTION, KEYWORDS, COMMENT)
        for name, data in self.jpeg_variants().items():
            with self.subTest(name):
                path = self.path(name, data)
                before = run("djpeg", "-ppm", path, check=False).stdout  # warns about stray bytes
                write_tags(path, tags)
                self.check_readers(path)
                self.assertEqual(run("djpeg", "-ppm", path, check=False).stdout, before)
                self.assertGreater(len(before), 1000)
                kept = lambda d: [s for s in jpeg_segments(d)
                                  if s[0] != "stray" and not is_metadata_app1(*s)]
                self.assertEqual(kept(self.read_base(path)), kept(data))
                self.check_idempotent(path)

    def test_png(self):
        tags = application_tags(TITLE, DESCRIPTION, KEYWORDS, COMMENT)
        for name, data in self.png_variants().items():
            with self.subTest(name):
                path = self.path(name, data)
                write_tags(path, tags)
                check = run("pngcheck", path, check=False)
                self.assertEqual(check.returncode, 0, check.stdout.decode())
                self.check_readers(path)
                replaced = (b"eXIf", b"iTXt")
                kept = lambda d: [c for c in png_chunks(d) if c[0] not in replaced]
                self.assertEqual(kept(self.read_base(path)), kept(data))
                self.check_idempotent(path)

    def test_reading_agrees_with_exiftool(self):
        path = self.path("read.jpg", self.read_base(self.base_jpeg))
        ours = json.loads(run(PROBE, "tags", path).stdout)
        theirs = json.loads(run("exiftool", "-j", "-n", "-Make", "-Model", "-XMP-dc:Title", "-ImageWidth",
                                "-ImageHeight", path).stdout)[0]
        self.assertEqual(ours["exif"]["Make"], theirs["Make"])
        self.assertEqual(ours["exif"]["Model"], theirs["Model"])
        self.assertEqual(ours["xmp"]["Title"], theirs["Title"])
        self.assertEqual(ours["keyword_list"], ["old"])
        self.assertEqual(ours["exif"]["ImageWidth"], str(theirs["ImageWidth"]))
        self.assertEqual(ours["exif"]["ImageHeight"], str(theirs["ImageHeight"]))


if __name__ == "__main__":
    unittest.main(verbosity=2)
