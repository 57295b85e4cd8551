#!/usr/bin/env python3
"""A save changes the fields it writes and keeps everything else.

Pictures shaped like a camera's and other programs' (maker note, thumbnail,
GPS, IPTC, XMP in many namespaces, extended XMP, PNG EXIF after the image
data, legacy raw-profile texts) are saved through metadata-probe the way the
application saves; exiftool's full tag list before and after may differ only
in the written fields, the pixels stay, and exiv2 and xmllint read the new
packet. Usage: save_keeps_test.py PROBE
"""
import hashlib
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import camera_fixtures  # noqa: E402
from picture_bytes import png_chunk, png_chunks, read_file, write_file  # noqa: E402

PROBE = sys.argv.pop(1) if len(sys.argv) > 1 else "build/metadata-probe"

TITLE = "New title 新标题"
DESCRIPTION = "New description & more 新描述"
KEYWORDS = ["harbour", "boats", "港口"]
COMMENT = json.dumps({"lexinharbour": "lexinharbour", "title": TITLE}, ensure_ascii=False)

# What a save writes, as exiftool names it; everything else must stay as it was.
WRITTEN = {
    "XMP-x:XMPToolkit", "XMP-dc:Title", "XMP-dc:Description", "XMP-dc:Subject", "XMP-photoshop:Headline",
    "XMP-photoshop:Caption", "XMP-xmp:Keywords", "XMP-xmp:UserComment", "XMP-xmp:CreatorTool",
    "IFD0:XResolution", "IFD0:YResolution", "ExifIFD:UserComment",
    # The size the reader finds is written into IFD0 along with the rest.
    "IFD0:ImageWidth", "IFD0:ImageHeight",
    # Older copies of the title, description and keywords, brought up to date.
    "IFD0:ImageDescription", "IFD0:XPTitle", "IFD0:XPSubject", "IFD0:XPKeywords",
    "IPTC:ObjectName", "IPTC:Headline", "IPTC:Caption-Abstract", "IPTC:Keywords", "IPTC:CodedCharacterSet",
    # a PNG's second copy of the IPTC record (its "Raw profile type iptc", beside the "8bim" one)
    "IPTC2:ObjectName", "IPTC2:Headline", "IPTC2:Caption-Abstract", "IPTC2:Keywords", "IPTC2:CodedCharacterSet",
    # The print resolution the EXIF block states, wherever else it is stated.
    "JFIF:ResolutionUnit", "JFIF:XResolution", "JFIF:YResolution", "Photoshop:XResolution", "Photoshop:YResolution",
    "Photoshop:IPTCDigest", "File:CurrentIPTCDigest", "PNG:Title", "PNG:Description", "PNG:Description-en",
}
# Facts of the file rather than of its metadata.
UNCOMPARED = {"ExifTool:ExifToolVersion", "File:FileSize", "File:FileModifyDate", "File:FileAccessDate",
              "File:FileInodeChangeDate", "File:FilePermissions", "SourceFile",
              # where the thumbnail and a maker note's preview lie in the file
              # (it moves with the EXIF segment); their bytes are compared
              "IFD1:ThumbnailOffset", "PreviewIFD:PreviewImageStart"}

XMP_NAMESPACES = [
    "-XMP-dc:Title=old title", "-XMP-dc:Description=old description", "-XMP-dc:Subject=old1",
    "-XMP-dc:Subject=old2", "-XMP-dc:Rights=© someone", "-XMP-dc:Creator=Someone",
    "-XMP-xmpRights:Marked=True", "-XMP-xmpRights:WebStatement=https://example.invalid/licence?a=1&b=2",
    "-XMP-photoshop:Credit=Agency", "-XMP-photoshop:City=Zürich", "-XMP-photoshop:DateCreated=2024:05:06",
    "-XMP-photoshop:Instructions=no edits", "-XMP-photoshop:Headline=old headline",
    "-XMP-iptcCore:CountryCode=CH", "-XMP-iptcCore:Location=Harbour", "-XMP-plus:LicensorName=Licensor Ltd",
    "-XMP-xmp:Rating=4", "-XMP-xmp:Label=Red", "-XMP-xmp:CreatorTool=Camera", "-XMP-lr:HierarchicalSubject=a|b",
    "-XMP-xmpMM:DocumentID=xmp.did:1234", "-XMP-xmpMM:InstanceID=xmp.iid:5678",
    "-XMP-GPano:ProjectionType=equirectangular", "-XMP-GPano:UsePanoramaViewer=True",
    "-XMP-exif:ExposureProgram=2", "-XMP-tiff:Software=camera",
]
IPTC = ["-IPTC:ObjectName=old title", "-IPTC:Headline=old headline", "-IPTC:Caption-Abstract=old caption", "-IPTC:Keywords=old1",
        "-IPTC:Keywords=old2", "-IPTC:City=Zürich", "-IPTC:By-line=Someone", "-Photoshop:IPTCDigest=new"]
# One record says UTF-8; the other is in Latin-1 without saying so, as older programs leave it.
IPTC_CHARSETS = {">": ["-IPTC:CodedCharacterSet=UTF8"], "<": ["-charset", "iptc=Latin"]}


def run(*args, check=True):
    return subprocess.run(args, check=check, capture_output=True)


def save(path):
    result = run(PROBE, "write", path, "--title", TITLE, "--description", DESCRIPTION, "--keywords",
                 ",".join(KEYWORDS), "--comment", COMMENT, check=False)
    if result.returncode != 0:
        raise AssertionError("save failed: " + result.stderr.decode())


def tag_list(path):
    """exiftool's full list, binary values (maker note, thumbnail) included."""
    listing = json.loads(run("exiftool", "-j", "-a", "-G1", "-b", "-n", "-struct", path).stdout)[0]
    return {key: value for key, value in listing.items()
            if key not in UNCOMPARED and not key.startswith("System:")}


def jpeg_segments(data):
    out, pos = [], 2
    while pos + 4 <= len(data) and data[pos] == 0xFF and data[pos + 1] != 0xDA:
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        out.append(data[pos:pos + 2 + length])
        pos += 2 + length
    return out


def extension_digest(jpeg):
    """The MD5 of the extended XMP put together from its segments."""
    identifier = b"http://ns.adobe.com/xmp/extension/\0"
    pieces = sorted((struct.unpack(">I", s[75:79])[0], s[79:]) for s in jpeg_segments(jpeg)
                    if s[1] == 0xE1 and s[4:39] == identifier)
    return hashlib.md5(b"".join(piece for _, piece in pieces)).hexdigest().upper()


def multi_picture_index(first_length, second_offset, second_length):
    """An MPF APP2 segment: the two pictures' lengths, the second one's offset
    counted from the index's TIFF header, twelve bytes into the segment."""
    directory = (struct.pack(">H", 2) + struct.pack(">HHII", 0xB001, 4, 1, 2) +
                 struct.pack(">HHII", 0xB002, 7, 32, 8 + 30) + struct.pack(">I", 0))
    entries = (struct.pack(">IIIHH", 0x20030000, first_length, 0, 0, 0) +
               struct.pack(">IIIHH", 0x00020002, second_length, second_offset, 0, 0))
    body = b"MPF\0MM\0\x2a\0\0\0\x08" + directory + entries
    return b"\xff\xe2" + struct.pack(">H", len(body) + 2) + body


PHOTOSHOP = b"Photoshop 3.0\0"


def photoshop_resources(data):
    """(id, data) of each resource of a Photoshop block (its Pascal names empty)."""
    out, pos = [], 0
    while pos + 12 <= len(data) and data[pos:pos + 4] == b"8BIM":
        name_end = pos + 6 + ((1 + data[pos + 6] + 1) & ~1)
        size = struct.unpack(">I", data[name_end:name_end + 4])[0]
        out.append((struct.unpack(">H", data[pos + 4:pos + 6])[0], data[name_end + 4:name_end + 4 + size]))
        pos = name_end + 4 + size + (size & 1)
    return out


def photoshop_block(resources, signature=b"8BIM"):
    return b"".join(signature + struct.pack(">HHI", rid, 0, len(data)) + data + b"\0" * (len(data) & 1)
                    for rid, data in resources)


# Resources ImageReady, PhotoDeluxe and other Adobe programs sign with their own signatures.
OTHER_SIGNED = [((0x1B58, b"image ready slices"), b"MeSa"), ((0x0001, b"photo deluxe"), b"PHUT"),
                ((0x0002, b"agfa"), b"AgHg"), ((0x0003, b"dcs"), b"DCSR")]
# What fills a Photoshop segment nearly to its limit, as a large thumbnail or XMP resource does.
FILLER = bytes(random.Random(46).getrandbits(8) for _ in range(65536))


# The IPTC datasets a save writes, as exiv2 names them.
EXIV2_IPTC_WRITTEN = {"Iptc.Envelope.CharacterSet", "Iptc.Application2.ObjectName", "Iptc.Application2.Headline",
                      "Iptc.Application2.Caption", "Iptc.Application2.Keywords"}


def exiv2_iptc(path):
    """exiv2's reading of the IPTC record: each dataset's values."""
    values = {}
    for line in run("exiv2", "-PIkv", path, check=False).stdout.decode(errors="replace").splitlines():
        key, _, value = line.partition(" ")
        values.setdefault(key, []).append(value.strip())
    return values


def iptc_dataset(number, value):
    value = value.encode()
    return struct.pack(">BBBH", 0x1C, 2, number, len(value)) + value


def with_photoshop(jpeg, change):
    """The JPEG with its Photoshop APP13 segment's resources replaced by what
    change(resources) gives: one block, or a list of blocks, one segment each."""
    segment = next(s for s in jpeg_segments(jpeg) if s[1] == 0xED and s[4:18] == PHOTOSHOP)
    blocks = change(photoshop_resources(segment[18:]))
    blocks = blocks if isinstance(blocks, list) else [blocks]
    segments = b"".join(b"\xff\xed" + struct.pack(">H", len(block) + 16) + PHOTOSHOP + block for block in blocks)
    return jpeg.replace(segment, segments)


def raw_profile(name, data):
    digits = data.hex()
    lines = "\n".join(digits[i:i + 72] for i in range(0, len(digits), 72))
    return ("\n%s\n%8d\n%s\n" % (name, len(data), lines)).encode()


class SaveKeeps(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="ordavine_save_keeps_")
        cls.thumbnail = cls.made("thumb.jpg", "-size", "32x24", "gradient:yellow-green", "-strip")
        cls.preview = cls.made("preview.jpg", "-size", "48x32", "gradient:blue-red", "-strip")
        cls.picture = cls.made("base.jpg", "-size", "160x120", "plasma:red-blue", "-seed", "5", "-quality", "85")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    @classmethod
    def made(cls, name, *convert_args):
        path = os.path.join(cls.dir, name)
        run("convert", *convert_args, path)
        return read_file(path)

    def write(self, name, data):
        return write_file(self.dir, name, data)

    def read(self, path):
        return read_file(path)

    def camera_jpeg(self, name, order, maker="canon", picture=None):
        """IPTC and XMP by exiftool; the EXIF block inserted by hand, after
        the JFIF segment for big-endian, after all the others for little-endian."""
        path = self.write(name, picture or self.picture)
        run("exiftool", "-q", "-overwrite_original", *IPTC_CHARSETS[order], *IPTC, *XMP_NAMESPACES, path)
        data = self.read(path)
        block = camera_fixtures.Block(order, maker, self.preview).build(self.thumbnail)
        exif = b"\xff\xe1" + struct.pack(">H", len(block) + 8) + b"Exif\0\0" + block
        segments = jpeg_segments(data)
        after = segments[0] if order == ">" else b"".join(s for s in segments if 0xE0 <= s[1] <= 0xEF)
        at = data.index(after) + len(after)
        return self.write(name, data[:at] + exif + data[at:])

    def check_save(self, path, pixels, also_written=()):
        before_tags, before_pixels = tag_list(path), pixels(path)
        save(path)
        after_tags = tag_list(path)
        self.assertGreater(len(before_tags), 15)
        changed = {key: (before_tags.get(key), after_tags.get(key)) for key in set(before_tags) | set(after_tags)
                   if key not in WRITTEN and key not in also_written and not key.startswith("Composite:")
                   and before_tags.get(key) != after_tags.get(key)}
        if "File:ExifByteOrder" not in before_tags:
            changed.pop("File:ExifByteOrder", None)  # a picture without EXIF gets a new block
        self.assertEqual(changed, {})
        self.assertEqual(pixels(path), before_pixels)
        self.assertEqual(after_tags["XMP-dc:Title"], TITLE)
        self.assertEqual(after_tags["XMP-dc:Subject"], KEYWORDS)
        self.assertEqual(after_tags["ExifIFD:UserComment"], COMMENT)

        packet = run("exiftool", "-b", "-XMP", path).stdout
        xmllint = subprocess.run(["xmllint", "--noout", "-"], input=packet, capture_output=True)
        self.assertEqual(xmllint.returncode, 0, xmllint.stderr.decode())
        exiv2 = run("exiv2", "-px", path, check=False)
        self.assertEqual(exiv2.returncode, 0, exiv2.stderr.decode())
        self.assertNotIn(b"rror", exiv2.stderr)
        printed = run("exiv2", "-pa", "-K", "Xmp.dc.title", "-K", "Xmp.xmpRights.Marked", path, check=False).stdout
        self.assertIn(TITLE.encode(), printed)
        self.assertIn(b"True", printed)
        return before_tags, after_tags

    def jpeg_pixels(self, path):
        return run("djpeg", "-ppm", path).stdout

    def png_pixels(self, path):
        return run("convert", path, "-depth", "8", "rgba:-").stdout

    def test_camera_jpeg_in_both_byte_orders(self):
        for order, name in ((">", "camera_mm.jpg"), ("<", "camera_ii.jpg")):
            with self.subTest(name):
                path = self.camera_jpeg(name, order)
                before, after = self.check_save(path, self.jpeg_pixels)
                self.assertEqual(after["Canon:OwnerName"], "Lexin Owner")
                self.assertEqual(after["IFD1:ThumbnailImage"], before["IFD1:ThumbnailImage"])
                self.assert_copies_updated(after)
                self.assertEqual(after["IPTC:ObjectName"], TITLE)
                self.assertEqual(after["IPTC:Headline"], TITLE)
                self.assertEqual(after["IPTC:Keywords"], KEYWORDS)
                self.assertEqual(after["IPTC:Caption-Abstract"], DESCRIPTION)
                self.assertEqual(after["IPTC:City"], "Zürich")
                self.assertEqual(after["IPTC:By-line"], "Someone")
                self.assertEqual(after["IPTC:CodedCharacterSet"], "\x1b%G")
                self.assertEqual(after["Photoshop:IPTCDigest"], after["File:CurrentIPTCDigest"])
                markers = [s[:2] + (s[4:9] if s[1] == 0xE1 else b"") for s in jpeg_segments(self.read(path))]
                self.assertEqual(markers[:3], [b"\xff\xe0", b"\xff\xe1Exif\0", b"\xff\xe1http:"])

    def test_what_a_maker_note_reaches_past_its_length_stays(self):
        """A Nikon preview and Olympus sub-directories that lie beyond the
        note's declared length, right where grown values would go."""
        # Olympus cameras write little-endian blocks, the only ones exiv2 reads their notes in.
        for maker, kept_key, orders in (("nikon", "PreviewIFD:PreviewImage", "<>"), ("olympus", "Olympus:SerialNumber", "<")):
            for order in orders:
                with self.subTest(maker + order):
                    path = self.camera_jpeg("%s_%d.jpg" % (maker, order == "<"), order, maker)
                    before, after = self.check_save(path, self.jpeg_pixels)
                    self.assertTrue(before[kept_key])
                    self.assertEqual(after[kept_key], before[kept_key])
                    self.assertNotIn("ExifTool:Warning", after)
                    exiv2 = run("exiv2", "-pa", path, check=False)
                    self.assertNotIn(b"Data area exceeds", exiv2.stderr)

    def test_jfif_density_follows_the_exif_resolution(self):
        """A density in dots per inch or centimetre takes the written 350 dpi;
        an aspect ratio alone stays."""
        for units, expected in (("PixelsPerInch", 350), ("PixelsPerCentimeter", 350), ("Undefined", None)):
            with self.subTest(units):
                picture = self.made("jfif_%s.jpg" % units, "-size", "64x48", "plasma:", "-units", units,
                                    "-density", "72")
                path = self.camera_jpeg("jfif_%s_saved.jpg" % units, ">", picture=picture)
                before, after = self.check_save(path, self.jpeg_pixels)
                if expected is None:
                    self.assertEqual(after["JFIF:ResolutionUnit"], 0)
                    self.assertEqual(after["JFIF:XResolution"], before["JFIF:XResolution"])
                else:
                    self.assertEqual((after["JFIF:ResolutionUnit"], after["JFIF:XResolution"], after["JFIF:YResolution"]),
                                     (1, expected, expected))
                self.assertEqual(after["IFD0:XResolution"], 350)

    def test_a_language_tagged_png_title_does_not_keep_its_tag(self):
        base = self.made("tagged.png", "-size", "40x30", "gradient:red-blue")
        idat = base.index(b"IDAT") - 4
        for name, texts in (("ja_only.png", [b"Title\0\0\0ja\0\xe3\x82\xbf\xe3\x82\xa4\xe3\x83\x88\xe3\x83\xab\0" + "古い".encode()]),
                            ("ja_and_plain.png", [b"Title\0\0\0ja\0\0" + "古い".encode(), b"Title\0\0\0\0\0old"])):
            with self.subTest(name):
                chunks = b"".join(png_chunk(b"iTXt", text) for text in texts)
                path = self.write(name, base[:idat] + chunks + base[idat:])
                run("exiftool", "-q", "-overwrite_original", *XMP_NAMESPACES, path)
                before, after = self.check_save(path, self.png_pixels, also_written=["PNG:Title-ja"])
                self.assertEqual(after["PNG:Title"], TITLE)
                if len(texts) == 1:
                    self.assertNotIn("PNG:Title-ja", after)
                else:
                    self.assertEqual(after["PNG:Title-ja"], "古い")

    def test_killed_writers_leave_no_side_file(self):
        """Twelve saves killed at random moments never break the picture; one
        good save afterwards leaves no side file beside it, even where a
        writer died the moment its file got its name (aged here, as if minutes
        had passed)."""
        big = self.made("big.jpg", "-size", "3000x2000", "plasma:", "-seed", "3", "-quality", "95")
        path = self.write("killed.jpg", big)
        started = time.monotonic()
        save(path)
        duration = time.monotonic() - started
        pixels = self.jpeg_pixels(path)
        chooser = random.Random(29)
        for _ in range(12):
            writer = subprocess.Popen([PROBE, "write", path, "--title", TITLE, "--comment", COMMENT],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(chooser.uniform(0, duration))  # a random moment of the write, not a wait for it
            writer.kill()
            writer.wait()
            self.assertEqual(self.jpeg_pixels(path), pixels)
        leftovers = [name for name in os.listdir(self.dir) if name.startswith(".killed.jpg.")]
        ten_minutes_ago = time.time() - 600
        for name in leftovers:
            os.utime(os.path.join(self.dir, name), (ten_minutes_ago, ten_minutes_ago))
        save(path)
        self.assertEqual([name for name in os.listdir(self.dir) if name.startswith(".killed.jpg.")], [])
        self.assertEqual(self.jpeg_pixels(path), pixels)

    def test_extended_xmp_stays_with_its_packet(self):
        """exiftool moves the largest properties into the extension: one the
        save does not write, and one it does, which must then leave it."""
        source = os.path.join(self.dir, "source.txt")
        with open(source, "w") as f:
            f.write("long source " * 7000)
        description = os.path.join(self.dir, "description.txt")
        with open(description, "w") as f:
            f.write("long old description " * 4000)
        for name, extra in (("extended.jpg", []), ("extended_description.jpg", ["-XMP-dc:Description<=" + description])):
            with self.subTest(name):
                path = self.write(name, self.picture)
                run("exiftool", "-q", "-overwrite_original", "-XMP-dc:Source<=" + source, "-XMP-xmpRights:Marked=True",
                    "-XMP-dc:Title=old", *extra, path)
                # The extension's id is the digest of its text, so it changes with it.
                before, after = self.check_save(path, self.jpeg_pixels, also_written=["XMP-xmpNote:HasExtendedXMP"])
                self.assertEqual(after["XMP-xmpNote:HasExtendedXMP"], extension_digest(self.read(path)))
                if not extra:
                    self.assertEqual(after["XMP-xmpNote:HasExtendedXMP"], before["XMP-xmpNote:HasExtendedXMP"])
                self.assertEqual(after["XMP-dc:Source"], "long source " * 7000)
                self.assertEqual(after["XMP-dc:Description"], DESCRIPTION)
                self.assertNotIn("ExifTool:Warning", after)
                # No older copy is made where the picture had none.
                for created in ("IPTC:ObjectName", "IFD0:ImageDescription", "IFD0:XPTitle"):
                    self.assertNotIn(created, after)

    def test_the_second_picture_of_a_multi_picture_file_stays_reachable(self):
        """A camera's preview after the picture, found through the MPF index
        that precedes segments the save rewrites and moves (here the XMP)."""
        second = self.made("second.jpg", "-size", "48x32", "gradient:blue-red", "-strip")
        picture = self.read(self.camera_jpeg("multi_source.jpg", ">"))
        first_end = 4 + struct.unpack(">H", picture[4:6])[0]
        placeholder = multi_picture_index(0, 0, 0)
        first_length = len(picture) + len(placeholder)
        index = multi_picture_index(first_length, first_length - (first_end + 8), len(second))
        path = self.write("multi.jpg", picture[:first_end] + index + picture[first_end:] + second)
        self.assertEqual(run("exiftool", "-b", "-MPImage2", path).stdout, second)

        self.check_save(path, self.jpeg_pixels, also_written=["MPImage1:MPImageLength", "MPImage2:MPImageStart"])
        self.assertEqual(run("exiftool", "-b", "-MPImage2", path).stdout, second)
        after = tag_list(path)
        self.assertNotIn("ExifTool:Warning", after)
        self.assertEqual(after["MPImage1:MPImageLength"], len(self.read(path)) - len(second))

    def test_odd_iptc_records_are_brought_up_to_date(self):
        """Bytes after the last dataset, a block continued in a second APP13
        segment (within a record, or between two resources), a second IPTC
        resource in the block, resources that other Adobe programs sign
        before the record, and a segment that the new texts make too long for
        one: every record takes the new texts, the digest follows, and what
        the save does not write stays."""
        def junk_after_datasets(resources):
            return photoshop_block([(rid, data + b"\x07junk\x00" if rid == 0x0404 else data) for rid, data in resources])

        def continued(resources):
            block = photoshop_block(resources)
            iptc = block.index(b"\x1c\x02")  # mid-record, as a writer splits at the segment's end
            return [block[:iptc + 9], block[iptc + 9:]]

        def second_record(resources):
            second = (iptc_dataset(5, "second old") + iptc_dataset(80, "Second Person") + iptc_dataset(90, "Genève") +
                      iptc_dataset(120, "second caption"))
            at = next(i for i, (rid, _) in enumerate(resources) if rid == 0x0404) + 1
            return photoshop_block(resources[:at] + [(0x0404, b"\x1c\x01\x5a\x00\x03\x1b%G" + second)] + resources[at:])

        def split_between_resources(resources):
            digest = [(rid, data) for rid, data in resources if rid == 0x0425]
            return [photoshop_block([(rid, data) for rid, data in resources if rid != 0x0425]), photoshop_block(digest)]

        def signed(others):
            """The resources after others of other signatures."""
            first = b"".join(photoshop_block([resource], signature) for resource, signature in others)
            return lambda resources: first + photoshop_block(resources)

        def nearly_full(resources):
            block = photoshop_block(resources)
            return block + photoshop_block([(0x0FA5, FILLER[:65518 - len(block) - 12])])

        for name, change in (("junk", junk_after_datasets), ("continued", continued), ("second", second_record),
                             ("split", split_between_resources), ("imageready", signed(OTHER_SIGNED[:1])),
                             ("signatures", signed(OTHER_SIGNED[1:])), ("full", nearly_full)):
            with self.subTest(name):
                source = self.read(self.camera_jpeg("iptc_%s_source.jpg" % name, ">"))
                path = self.write("iptc_%s.jpg" % name, with_photoshop(source, change))
                iptc_before = exiv2_iptc(path)
                before, after = self.check_save(path, self.jpeg_pixels)
                for group in ("IPTC", "IPTC2") if name == "second" else ("IPTC",):
                    self.assertEqual(after[group + ":ObjectName"], TITLE)
                    self.assertEqual(after[group + ":Keywords" if group == "IPTC" else group + ":Caption-Abstract"],
                                     KEYWORDS if group == "IPTC" else DESCRIPTION)
                    self.assertEqual(after[group + ":By-line"], before[group + ":By-line"])
                    self.assertEqual(after[group + ":City"], before[group + ":City"])
                self.assertEqual(after["IPTC:Caption-Abstract"], DESCRIPTION)
                self.assertEqual(after["Photoshop:IPTCDigest"], after["File:CurrentIPTCDigest"])
                self.assertNotIn("IPTCDigest", after.get("ExifTool:Warning", ""))
                # exiv2 reads no record after a resource signed "MeSa", before the save or after it.
                iptc = exiv2_iptc(path)
                self.assertEqual(iptc.get("Iptc.Application2.ObjectName"), [TITLE] if iptc_before else None)
                self.assertEqual({key: iptc.get(key) for key in iptc_before if key not in EXIV2_IPTC_WRITTEN},
                                 {key: value for key, value in iptc_before.items() if key not in EXIV2_IPTC_WRITTEN})
                if name == "junk":
                    self.assertIn(b"\x07junk\x00", self.read(path))
                if name in ("imageready", "signatures"):
                    for resource, signature in OTHER_SIGNED[:1] if name == "imageready" else OTHER_SIGNED[1:]:
                        self.assertIn(photoshop_block([resource], signature), self.read(path))
                if name == "full":
                    segments = [s for s in jpeg_segments(self.read(path)) if s[1] == 0xED and s[4:18] == PHOTOSHOP]
                    self.assertEqual(len(segments), 2)
                    self.assertIn(FILLER[:60000], b"".join(segment[18:] for segment in segments))
                sizes = [os.path.getsize(path)]
                for _ in range(4):
                    save(path)
                    sizes.append(os.path.getsize(path))
                self.assertEqual(sizes[2:], [sizes[1]] * 3)

    def test_an_iptc_record_that_cannot_be_read_whole_refuses_the_save(self):
        """A dataset might start among the bytes after the last one, or the
        last one runs past its resource: refused, the bytes as they were."""
        def stray_marker(resources):
            return photoshop_block([(rid, data + b"\x07\x1c\x02" if rid == 0x0404 else data) for rid, data in resources])

        def cut_short(resources):
            return photoshop_block([(rid, data[:-3] if rid == 0x0404 else data) for rid, data in resources])

        for name, change in (("stray", stray_marker), ("cut", cut_short)):
            with self.subTest(name):
                source = self.read(self.camera_jpeg("iptc_%s_source.jpg" % name, ">"))
                path = self.write("iptc_%s.jpg" % name, with_photoshop(source, change))
                old = self.read(path)
                result = run(PROBE, "write", path, "--title", TITLE, "--description", DESCRIPTION, check=False)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(b"IPTC", result.stderr + result.stdout)
                self.assertEqual(self.read(path), old)

    def test_png_with_exif_after_the_image_data(self):
        path = os.path.join(self.dir, "after_idat.png")
        run("convert", self.camera_jpeg("for_png.jpg", "<"), path)
        kinds = [kind for kind, _ in png_chunks(self.read(path))]
        self.assertGreater(kinds.index(b"eXIf"), kinds.index(b"IDAT"))
        before, after = self.check_save(path, self.png_pixels)
        self.assertEqual(after["Canon:OwnerName"], "Lexin Owner")
        self.assertEqual(after["GPS:GPSLatitude"], before["GPS:GPSLatitude"])
        self.assert_copies_updated(after)
        self.assertNotIn("PNG:Title", after)
        self.assert_one_exif_and_xmp(path)

    def test_png_iptc_in_raw_profiles_is_brought_up_to_date(self):
        """ImageMagick keeps a JPEG's IPTC in a PNG as hexadecimal text, both
        as the record itself and inside Photoshop's resources."""
        path = os.path.join(self.dir, "iptc_profiles.png")
        run("convert", self.camera_jpeg("iptc_source.jpg", ">"), path)
        texts = [body.split(b"\0")[0] for kind, body in png_chunks(self.read(path)) if kind in (b"tEXt", b"zTXt", b"iTXt")]
        self.assertIn(b"Raw profile type iptc", texts)
        self.assertIn(b"Raw profile type 8bim", texts)
        before, after = self.check_save(path, self.png_pixels)
        for group in ("IPTC", "IPTC2"):
            self.assertEqual(after[group + ":ObjectName"], TITLE)
            self.assertEqual(after[group + ":Headline"], TITLE)
            self.assertEqual(after[group + ":Keywords"], KEYWORDS)
            self.assertEqual(after[group + ":Caption-Abstract"], DESCRIPTION)
            self.assertEqual(after[group + ":City"], before[group + ":City"])
        check = run("pngcheck", path, check=False)
        self.assertEqual(check.returncode, 0, check.stdout.decode())

    def test_png_iptc_as_exiftool_keeps_it_is_brought_up_to_date(self):
        """exiftool and exiv2 keep a PNG's IPTC in a "Raw profile type iptc"
        that holds Photoshop's resources around the record, not the record
        alone."""
        path = os.path.join(self.dir, "exiftool_iptc.png")
        run("convert", "-size", "40x30", "gradient:red-blue", path)
        run("exiftool", "-q", "-overwrite_original", *XMP_NAMESPACES, *IPTC, path)
        texts = {body.split(b"\0")[0]: body for kind, body in png_chunks(self.read(path)) if kind == b"zTXt"}
        profile = zlib.decompress(texts[b"Raw profile type iptc"][len(b"Raw profile type iptc") + 2:])
        self.assertIn(b"3842494d", profile.split(b"\n", 3)[3][:8].lower())
        before, after = self.check_save(path, self.png_pixels)
        self.assertEqual(after["IPTC:ObjectName"], TITLE)
        self.assertEqual(after["IPTC:Headline"], TITLE)
        self.assertEqual(after["IPTC:Keywords"], KEYWORDS)
        self.assertEqual(after["IPTC:Caption-Abstract"], DESCRIPTION)
        self.assertEqual(after["IPTC:City"], before["IPTC:City"])
        check = run("pngcheck", path, check=False)
        self.assertEqual(check.returncode, 0, check.stdout.decode())

    def test_png_with_raw_profiles(self):
        block = camera_fixtures.Block(">").build(self.thumbnail)
        packet = run("exiftool", "-b", "-XMP", self.camera_jpeg("packet_source.jpg", ">")).stdout
        base = self.made("plain.png", "-size", "40x30", "gradient:red-blue")
        idat = base.index(b"IDAT") - 4
        texts = (png_chunk(b"zTXt", b"Raw profile type exif\0\0" + zlib.compress(raw_profile("exif", b"Exif\0\0" + block))) +
                 png_chunk(b"zTXt", b"Raw profile type xmp\0\0" + zlib.compress(raw_profile("xmp", packet))) +
                 png_chunk(b"tEXt", b"Title\0old title") +
                 png_chunk(b"iTXt", b"Description\0\1\0en\0Beschreibung\0" + zlib.compress("old ü".encode())))
        path = self.write("raw_profiles.png", base[:idat] + texts + base[idat:])
        before, after = self.check_save(path, self.png_pixels)
        self.assertEqual(after["Canon:OwnerName"], "Lexin Owner")
        self.assertEqual(after["XMP-xmpRights:Marked"], before["XMP-xmpRights:Marked"])
        self.assert_copies_updated(after)
        self.assertEqual(after["PNG:Title"], TITLE)
        # The written text carries no language tag of its own.
        self.assertEqual(after["PNG:Description"], DESCRIPTION)
        self.assertNotIn("PNG:Description-en", after)
        self.assert_one_exif_and_xmp(path)

    def assert_copies_updated(self, after):
        """The older copies of the title, description and keywords hold the new ones."""
        for key, value in (("IFD0:ImageDescription", DESCRIPTION), ("IFD0:XPTitle", TITLE),
                           ("IFD0:XPSubject", DESCRIPTION), ("IFD0:XPKeywords", ";".join(KEYWORDS))):
            self.assertEqual(after[key], value, key)

    def assert_one_exif_and_xmp(self, path):
        chunks = png_chunks(self.read(path))
        self.assertEqual(sum(kind == b"eXIf" for kind, _ in chunks), 1)
        texts = [body.split(b"\0")[0] for kind, body in chunks if kind in (b"tEXt", b"zTXt", b"iTXt")]
        self.assertEqual(texts.count(b"XML:com.adobe.xmp"), 1)
        self.assertFalse([t for t in texts if t in (b"Raw profile type exif", b"Raw profile type xmp",
                                                    b"Raw profile type APP1")])
        check = run("pngcheck", path, check=False)
        self.assertEqual(check.returncode, 0, check.stdout.decode())


if __name__ == "__main__":
    unittest.main(verbosity=2)
