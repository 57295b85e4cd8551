#!/usr/bin/env python3
"""EXIF blocks crafted or damaged in ways that once stalled, shrank or grew a save.

A directory named by thousands of SubIFDs offsets, a maker note whose count
runs past the block, one cut off by the block's end or lying wholly past it,
notes that seem to claim the whole block (a Sony note in the other byte
order, a note entry claiming more bytes than the block holds), a SubIFDs
offset naming IFD1, and a PNG "Raw profile type exif" text without a TIFF
header are saved through
metadata-probe the way the application saves. Each save either keeps
everything it does not write (exiftool's full tag list, binary values
included, differs only in the written fields) and gives the same size on
every save from the second on, or is refused with a clear error and the bytes
as they were. Usage: exif_bounds_test.py PROBE

Run as a script with --corpus FOLDER it writes the fan-out pictures into the
fuzz replays' corpora under FOLDER instead.
"""
import base64
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import camera_fixtures  # noqa: E402
from picture_bytes import png_chunk, png_chunks, read_file, write_file  # noqa: E402

PROBE = sys.argv.pop(1) if len(sys.argv) > 1 and sys.argv[1] != "--corpus" else "build/metadata-probe"
ARGUMENTS, sys.argv = sys.argv, sys.argv[:1]  # the module below would take the first as its probe
import save_keeps_test as keeps  # noqa: E402

sys.argv = ARGUMENTS
keeps.PROBE = PROBE
REFUSED = "[ERR201] Invalid EXIF data: Too many directories or entries to keep them all"


def fan_out_block(order, offsets, entries, count):
    """IFD0 with a SubIFDs entry of `offsets` offsets that all name one
    directory of `entries` IFD-typed entries, each holding `count` offsets:
    the directory's own when `count` is 1, else a list starting at IFD0."""
    pack = lambda fmt, *v: struct.pack(order + fmt, *v)  # noqa: E731
    list_at = 8 + 2 + 2 * 12 + 4
    directory_at = list_at + 4 * offsets
    out = (b"MM" if order == ">" else b"II") + pack("HI", 42, 8) + pack("H", 2)
    out += pack("HHI", 0x010F, 2, 4) + b"Cam\0" + pack("HHII", 0x014A, 4, offsets, list_at) + pack("I", 0)
    out += pack("%dI" % offsets, *([directory_at] * offsets)) + pack("H", entries)
    for i in range(entries):
        out += pack("HHII", 0x1000 + i, 13, count, directory_at if count == 1 else 8)
    return out + pack("I", 0)


def jpeg_with_block(picture, block):
    segment = b"\xff\xe1" + struct.pack(">H", len(block) + 8) + b"Exif\0\0" + block
    return picture[:2] + segment + picture[2:]


def png_with_chunks(picture, chunks):
    idat = picture.index(b"IDAT") - 4
    return picture[:idat] + chunks + picture[idat:]


def maker_note_field(block, order):
    """Where the maker note's count and offset stand in the block."""
    return block.index(struct.pack(order + "HH", 0x927C, 7)) + 4


def sub_ifd_block(order, thumbnail):
    """IFD0 whose SubIFDs entry names IFD1, the directory its next offset
    names too, as some converters leave a raw file's preview."""
    pack = lambda fmt, *v: struct.pack(order + fmt, *v)  # noqa: E731
    model = b"Harbour Model\0"
    ifd1_at = 8 + 2 + 3 * 12 + 4
    model_at = ifd1_at + 2 + 4 * 12 + 4
    thumbnail_at = model_at + len(model)
    ifd0 = (pack("H", 3) + pack("HHI", 0x010F, 2, 4) + b"Cam\0" + pack("HHII", 0x0110, 2, len(model), model_at) +
            pack("HHII", 0x014A, 4, 1, ifd1_at) + pack("I", ifd1_at))
    ifd1 = (pack("H", 4) + pack("HHIHH", 0x0103, 3, 1, 6, 0) + pack("HHIHH", 0x0128, 3, 1, 2, 0) +
            pack("HHII", 0x0201, 4, 1, thumbnail_at) + pack("HHII", 0x0202, 4, 1, len(thumbnail)) + pack("I", 0))
    return (b"MM" if order == ">" else b"II") + pack("HI", 42, 8) + ifd0 + ifd1 + model + thumbnail


# exiftool's and exiv2's groups that are no maker note's.
STANDARD_GROUPS = {"ExifTool", "System", "File", "JFIF", "IFD0", "ExifIFD", "GPS", "IFD1", "SubIFD", "InteropIFD",
                   "Composite", "Image", "Photo", "GPSInfo", "Thumbnail", "Iop"}


def is_maker_note_key(key):
    group = key.split(":")[0] if ":" in key else key.split(".")[1]
    return group not in STANDARD_GROUPS and not group.startswith("XMP")


def exiv2_values(path):
    """exiv2's key and value of each EXIF tag it reads, and what it says on its error stream."""
    result = keeps.run("exiv2", "-PEkv", path, check=False)
    values = {}
    for line in result.stdout.decode(errors="replace").splitlines():
        key, _, value = line.partition(" ")
        values[key] = value.strip()
    return values, result.stderr.decode(errors="replace")


def read_from(whole, value):
    """Whether a maker-note value is the whole note's, or what a cut-off block
    kept of it: its start, with what the note lost read as zeros."""
    def as_bytes(read):
        text = str(read)
        return base64.b64decode(text[len("base64:"):]) if text.startswith("base64:") else text.encode()

    if whole is None:
        return False
    whole, value = as_bytes(whole), as_bytes(value)
    return value[len(os.path.commonprefix([whole, value])):].strip(b"\0 0.") == b""


def exif_block_of(jpeg):
    for segment in keeps.jpeg_segments(jpeg):
        if segment[1] == 0xE1 and segment[4:10] == b"Exif\0\0":
            return segment[10:]
    return None


class SonyBlock(camera_fixtures.Block):
    """A Sony note whose directory is in the other byte order from the block,
    as converters leave it; its values lie past the note."""

    def maker_note(self, at):
        other = "<" if self.order == ">" else ">"
        style = b"Standard".ljust(16, b"\0")
        note_size = 12 + 2 + 12 + 4
        directory = struct.pack(other + "HHHII", 1, 0xB020, 2, len(style), at + note_size) + struct.pack(other + "I", 0)
        return b"SONY DSC \0\0\0" + directory, style


class GreedyBlock(camera_fixtures.Block):
    """A Canon-style note one of whose entries claims more bytes than the
    whole block holds, from the block's start."""

    def maker_note(self, at):
        note, beyond = self.canon_note(at)
        return note[:2] + self.pack("HHII", 0x0099, 7, 0x00100000, 8) + note[14:], beyond


camera_fixtures.MAKES.setdefault("sony", ("SONY", "DSC-TEST"))


class ExifBounds(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="ordavine_exif_bounds_")
        cls.addClassCleanup(shutil.rmtree, cls.dir)
        pictures = {"thumb.jpg": ["-size", "32x24", "gradient:yellow-green", "-strip"],
                    "base.jpg": ["-size", "64x48", "plasma:red-blue", "-seed", "5", "-quality", "85"],
                    "base.png": ["-size", "40x30", "gradient:red-blue"]}
        for name, arguments in pictures.items():
            keeps.run("convert", *arguments, os.path.join(cls.dir, name))
        cls.thumbnail, cls.jpeg, cls.png = (read_file(os.path.join(cls.dir, name)) for name in pictures)

    def save(self, path):
        return keeps.run(PROBE, "write", path, "--title", keeps.TITLE, "--comment", keeps.COMMENT, check=False)

    def assert_refused(self, path, error):
        before = read_file(path)
        result = self.save(path)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(error, result.stderr.decode(errors="replace"))
        self.assertEqual(read_file(path), before)

    def assert_kept(self, path, also_changed=()):
        """One save changes only the written fields (and `also_changed`); four
        more give the same size as the second. Returns the lists before and
        after the first save."""
        before = keeps.tag_list(path)
        sizes = []
        for _ in range(5):
            result = self.save(path)
            self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
            sizes.append(os.path.getsize(path))
            if len(sizes) == 1:
                after = keeps.tag_list(path)
        changed = {key: (before.get(key), after.get(key)) for key in set(before) | set(after)
                   if key not in keeps.WRITTEN and key not in also_changed and not key.startswith("Composite:")
                   and before.get(key) != after.get(key)}
        if "File:ExifByteOrder" not in before:
            changed.pop("File:ExifByteOrder", None)  # a picture without EXIF gets a new block
        self.assertEqual(changed, {})
        self.assertEqual(after["ExifIFD:UserComment"], keeps.COMMENT)
        self.assertEqual(after["XMP-dc:Title"], keeps.TITLE)
        self.assertEqual(sizes[2:], [sizes[1]] * 3)
        return before, after

    def assert_exiv2_reads_the_new_texts(self, path, exif_values):
        self.assertIn(keeps.COMMENT, exif_values["Exif.Photo.UserComment"])
        self.assertIn(keeps.TITLE, keeps.run("exiv2", "-PXkv", "-K", "Xmp.dc.title", path).stdout.decode())

    def test_a_fan_out_of_sub_directories_saves_or_is_refused(self):
        """Thousands of offsets naming one directory: kept in place when its
        entries name only itself, refused when they claim offsets all over
        the block; either way at once (the fuzz replay times it)."""
        # The 64 KiB block could keep its directory in place, but the offsets
        # before it then no longer fit in front of it, nor the block in a segment.
        too_large = "[ERR302] Segment too large"
        for order, offsets, entries, count, refusal in ((">", 16, 4000, 1, None), ("<", 8000, 2600, 1, too_large),
                                                        (">", 16, 4000, 0x40000000, REFUSED),
                                                        ("<", 8000, 2600, 0x40000000, REFUSED)):
            with self.subTest(order=order, offsets=offsets, count=count):
                path = write_file(self.dir, "fan_out.jpg", jpeg_with_block(self.jpeg, fan_out_block(order, offsets, entries, count)))
                if refusal:
                    self.assert_refused(path, refusal)
                else:
                    self.assert_kept(path)
        # A PNG eXIf chunk has no 64 KiB limit.
        for count, refusal in ((1, None), (0x40000000, REFUSED)):
            with self.subTest(png=count):
                block = fan_out_block(">", 30000, 5000, count)
                path = write_file(self.dir, "fan_out.png", png_with_chunks(self.png, png_chunk(b"eXIf", block)))
                if refusal:
                    self.assert_refused(path, refusal)
                else:
                    self.assert_kept(path)

    def test_a_maker_note_running_past_the_block_keeps_its_bytes(self):
        """Its count claims more than the block holds: the note keeps its bytes
        in place, up to the block's own values after it, and now says so."""
        for order in "<>":
            with self.subTest(order=order):
                block = bytearray(camera_fixtures.Block(order).build(self.thumbnail))
                at = block.index(struct.pack(order + "HH", 0x927C, 7)) + 4
                note_at = struct.unpack(order + "I", block[at + 4:at + 8])[0]
                note_size = struct.unpack(order + "I", block[at:at + 4])[0]
                block[at:at + 4] = struct.pack(order + "I", len(block) + 1000)
                path = write_file(self.dir, "overrun.jpg", jpeg_with_block(self.jpeg, bytes(block)))
                before, after = self.assert_kept(path, also_changed=["ExifTool:Warning", "Canon:SerialNumber",
                                                                     "Canon:CanonImageType", "Canon:CanonFirmwareVersion",
                                                                     "Canon:OwnerName"])
                self.assertIn("MakerNote", before.get("ExifTool:Warning", ""))
                self.assertEqual(after["Canon:OwnerName"], "Lexin Owner")
                saved = exif_block_of(read_file(path))
                self.assertEqual(saved[note_at:note_at + note_size], bytes(block[note_at:note_at + note_size]))

    def test_a_cut_off_maker_note_gives_readers_no_value_the_save_wrote(self):
        """The block ends inside the maker note, or inside what it reaches past
        its length, as a segment cut short leaves it; the note's entries point
        past the cut, where the save puts bytes of its own. Readers find every
        value they found before, and of the note only what the whole note
        holds or the start of it that the block kept; never the save's bytes."""
        for maker, orders in (("canon", "<>"), ("nikon", ">"), ("olympus", "<")):
            for order in orders:
                block = camera_fixtures.Block(order, maker, self.thumbnail).build(self.thumbnail, note_last=True)
                note_at = struct.unpack(order + "I", block[maker_note_field(block, order) + 4:][:4])[0]
                whole = write_file(self.dir, "whole.jpg", jpeg_with_block(self.jpeg, block))
                uncut, (uncut_exiv2, _) = keeps.tag_list(whole), exiv2_values(whole)
                # In the note's directory or its values, or in what lies past it: in
                # a directory, or (for Olympus) just where its serial number starts.
                for cut in (30, 60, 84):
                    with self.subTest(maker=maker, order=order, cut=cut):
                        path = write_file(self.dir, "cut.jpg", jpeg_with_block(self.jpeg, block[:note_at + cut]))
                        exiv2_before, _ = exiv2_values(path)
                        note_keys = [key for key in uncut if is_maker_note_key(key)]
                        before, after = self.assert_kept(path, also_changed=note_keys + ["ExifTool:Warning"])
                        exiv2_after, errors = exiv2_values(path)
                        self.assertNotIn("rror", errors)
                        self.assert_exiv2_reads_the_new_texts(path, exiv2_after)
                        for values, read_before, whole_values in ((after, before, uncut),
                                                                  (exiv2_after, exiv2_before, uncut_exiv2)):
                            # What readers took from the cut note before, where the camera wrote it.
                            for key in filter(is_maker_note_key, read_before):
                                if read_before[key] == whole_values.get(key):
                                    self.assertEqual(values.get(key), read_before[key], key)
                            for key in filter(is_maker_note_key, values):
                                self.assertTrue(read_from(whole_values.get(key), values[key]), (key, values[key]))

    def test_a_maker_note_the_block_does_not_hold_is_dropped(self):
        """Its offset past the block's end, or two bytes before it, or the
        segment cut where the note starts: nothing of the note is there to
        keep, so the save goes on without it, as other tools save it."""
        for order in "<>":
            block = camera_fixtures.Block(order).build(self.thumbnail, note_last=True)
            field = maker_note_field(block, order)
            note_at = struct.unpack(order + "I", block[field + 4:field + 8])[0]
            past = block[:field + 4] + struct.pack(order + "I", len(block) + 1000) + block[field + 8:]
            for name, damaged in (("past", past), ("two_bytes", block[:note_at + 2]), ("cut", block[:note_at])):
                with self.subTest(order=order, name=name):
                    path = write_file(self.dir, "no_note.jpg", jpeg_with_block(self.jpeg, damaged))
                    before, after = self.assert_kept(path, also_changed=["ExifTool:Warning"])
                    self.assertEqual([key for key in after if is_maker_note_key(key)], [])
                    self.assertEqual(after["IFD1:ThumbnailImage"], before["IFD1:ThumbnailImage"])
                    exiv2_after, errors = exiv2_values(path)
                    self.assertNotIn("rror", errors)
                    self.assert_exiv2_reads_the_new_texts(path, exiv2_after)

    def test_a_sub_directory_pointer_naming_ifd1_follows_it(self):
        """IFD1 is laid out anew; the SubIFDs offset that names it goes with it."""
        for order in "<>":
            with self.subTest(order=order):
                block = sub_ifd_block(order, self.thumbnail)
                path = write_file(self.dir, "sub_ifd.jpg", jpeg_with_block(self.jpeg, block))
                exiv2_before, errors_before = exiv2_values(path)
                before, after = self.assert_kept(path, also_changed=["SubIFD:JpgFromRawStart"])
                self.assertEqual(after["SubIFD:JpgFromRaw"], before["SubIFD:JpgFromRaw"])
                exiv2_after, errors = exiv2_values(path)
                self.assertEqual(errors, errors_before)  # it says IFD1 names the same directory
                self.assert_exiv2_reads_the_new_texts(path, exiv2_after)
                sub_image = {key: value for key, value in exiv2_before.items() if key.startswith("Exif.SubImage1.")}
                self.assertTrue(sub_image)
                sub_image.pop("Exif.SubImage1.JPEGInterchangeFormat")  # where the preview lies in the file
                self.assertEqual({key: exiv2_after.get(key) for key in sub_image}, sub_image)

    def test_notes_that_seem_to_claim_the_whole_block_do_not_make_it_grow(self):
        for maker, kind in (("sony", SonyBlock), ("canon", GreedyBlock)):
            for order in "<>":
                with self.subTest(maker=maker, order=order):
                    block = kind(order, maker).build(self.thumbnail)
                    path = write_file(self.dir, "claims.jpg", jpeg_with_block(self.jpeg, block))
                    before, after = self.assert_kept(path)
                    self.assertEqual(after["IFD1:ThumbnailImage"], before["IFD1:ThumbnailImage"])
                    if maker == "sony":
                        self.assertEqual(after["Sony:CreativeStyle"], "Standard")

    def test_a_raw_profile_without_a_tiff_header_is_no_exif_block(self):
        profile = b"Exif\0\0not a TIFF header at all"
        digits = profile.hex()
        text = ("\nexif\n%8d\n%s\n" % (len(profile), digits)).encode()
        chunk = png_chunk(b"zTXt", b"Raw profile type exif\0\0" + zlib.compress(text))
        path = write_file(self.dir, "profile.png", png_with_chunks(self.png, chunk))
        self.assert_kept(path)
        self.assertIn(chunk, read_file(path))
        self.assertEqual(sum(kind == b"eXIf" for kind, _ in png_chunks(read_file(path))), 1)


def write_corpus(base):
    """The fan-out pictures of the test above, for the fuzz replays' corpora
    (tests/ordavine/fuzz/corpus)."""
    jpeg = subprocess.run(["convert", "-size", "8x8", "xc:gray", "-strip", "jpeg:-"], check=True, capture_output=True).stdout
    png = subprocess.run(["convert", "-size", "8x8", "xc:gray", "png:-"], check=True, capture_output=True).stdout
    slow = fan_out_block("<", 8000, 2600, 0x40000000)
    write_file(os.path.join(base, "exif_reader_fuzz"), "sub_ifd_fan_out", fan_out_block(">", 16, 4000, 0x40000000))
    write_file(os.path.join(base, "jpeg_container_fuzz"), "sub_ifd_fan_out.jpg", jpeg_with_block(jpeg, slow))
    write_file(os.path.join(base, "png_container_fuzz"), "sub_ifd_fan_out.png",
               png_with_chunks(png, png_chunk(b"eXIf", fan_out_block(">", 2000, 1000, 0x40000000))))


if __name__ == "__main__":
    if len(sys.argv) > 2 and sys.argv[1] == "--corpus":
        write_corpus(sys.argv[2])
    else:
        unittest.main(verbosity=2)
