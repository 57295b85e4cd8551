#!/usr/bin/env python3
"""XMP packets that a strict XML parser refuses, as other programs leave them.

A packet with a Latin-1 byte, a bare "&", an HTML entity or a control
character, and one without its x:xmpmeta wrapper, is saved through
metadata-probe the way the application saves, and handed to remove_metadata
through command-runner: exiftool's full tag list before and after differs
only in the written fields (and in the damaged value, now read as its writer
meant it), and xmllint accepts the new packet. A packet declared in Latin-1,
and one that spells the RDF namespace with another prefix, are saved as
faithfully, and so are packets in UTF-16 and UTF-32. A packet that cannot be
read even so (also beside a readable one), or a title that is not UTF-8,
makes the save fail and leaves the bytes as they were.
Usage: odd_packets_test.py PROBE RUNNER
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from xml.etree import ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from picture_bytes import png_chunk, read_file, write_file  # noqa: E402

PROBE = sys.argv.pop(1) if len(sys.argv) > 1 else "build/metadata-probe"
RUNNER = sys.argv.pop(1) if len(sys.argv) > 1 else "build/command-runner"

TITLE = "New title 新标题"
KEYWORDS = ["harbour", "港口"]
COMMENT = json.dumps({"lexinharbour": "lexinharbour", "title": TITLE}, ensure_ascii=False)

# What a save writes, as exiftool names it.
WRITTEN = {
    "XMP-x:XMPToolkit", "XMP-dc:Title", "XMP-dc:Description", "XMP-dc:Subject", "XMP-photoshop:Headline",
    "XMP-photoshop:Caption", "XMP-xmp:Keywords", "XMP-xmp:UserComment", "XMP-xmp:CreatorTool",
    "XMP-exif:UserComment", "IFD0:XResolution", "IFD0:YResolution", "ExifIFD:UserComment",
    "IFD0:ImageWidth", "IFD0:ImageHeight", "IFD0:ImageDescription", "IFD0:XPTitle", "IFD0:XPSubject",
    "IFD0:XPKeywords", "PNG:Title", "PNG:Description",
}
UNCOMPARED = {"ExifTool:ExifToolVersion", "File:FileSize", "File:FileModifyDate", "File:FileAccessDate",
              "File:FileInodeChangeDate", "File:FilePermissions", "SourceFile", "ExifTool:Warning"}

RDF = 'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"'
DESCRIPTION = (
    '<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/"'
    ' xmlns:crs="http://ns.adobe.com/camera-raw-settings/1.0/" xmlns:lr="http://ns.adobe.com/lightroom/1.0/"'
    ' xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/" xmlns:stEvt="http://ns.adobe.com/xap/1.0/sType/ResourceEvent#"'
    ' xmlns:exif="http://ns.adobe.com/exif/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/"'
    ' xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/" xmlns:own="http://example.invalid/own/1.0/"'
    ' xmp:Rating="4" crs:Version="15.0" crs:Exposure2012="+0.50" crs:WhiteBalance="As Shot">'
    '<dc:title><rdf:Alt><rdf:li xml:lang="x-default">old title</rdf:li></rdf:Alt></dc:title>'
    '<photoshop:City>@DAMAGE@</photoshop:City>'
    '<lr:hierarchicalSubject><rdf:Bag><rdf:li>Places|Harbour</rdf:li><rdf:li>Boats</rdf:li></rdf:Bag>'
    '</lr:hierarchicalSubject>'
    '<xmpMM:History><rdf:Seq><rdf:li stEvt:action="saved" stEvt:instanceID="xmp.iid:1"'
    ' stEvt:softwareAgent="Adobe Photoshop Lightroom Classic 12.0"/><rdf:li rdf:parseType="Resource">'
    '<stEvt:action>derived</stEvt:action><stEvt:parameters>converted</stEvt:parameters></rdf:li></rdf:Seq>'
    '</xmpMM:History>'
    '<own:Shoot rdf:parseType="Resource"><own:Client>Harbour Office</own:Client><own:Frames><rdf:Seq>'
    '<rdf:li>12</rdf:li><rdf:li>13</rdf:li></rdf:Seq></own:Frames></own:Shoot>'
    '<exif:UserComment><rdf:Alt><rdf:li xml:lang="x-default">old record</rdf:li></rdf:Alt></exif:UserComment>'
    '</rdf:Description>')
PACKET = ('<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>'
          '<x:xmpmeta xmlns:x="adobe:ns:meta/" x:xmptk="Adobe XMP Core 7.0"><rdf:RDF ' + RDF + '>' + DESCRIPTION +
          '</rdf:RDF></x:xmpmeta><?xpacket end="w"?>').encode()
BARE = ('<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?><rdf:RDF ' + RDF + '>' + DESCRIPTION +
        '</rdf:RDF><?xpacket end="w"?>').encode()

# The damage, and the city as the save leaves it: read as its writer meant it.
DAMAGE = {
    "latin1": (b"Z\xfcrich", "Zürich"),
    "ampersand": (b"Fish & Chips Harbour", "Fish & Chips Harbour"),
    "html_entity": (b"Z&uuml;rich&nbsp;Port", "Zürich\u00a0Port"),
    "control": (b"Z\x01\x1brich", "Zrich"),
}


def damaged_packets():
    """(name, packet, the city as the save leaves it) of each damage, and of a
    packet declared in Latin-1: a bare "&" sends it to the lenient reading,
    which turns its bytes into UTF-8 that the declaration must not have
    decoded again."""
    for name, (damage, city) in DAMAGE.items():
        yield name, PACKET.replace(b"@DAMAGE@", damage), city
    latin1 = PACKET.replace("\ufeff".encode(), b"").replace(b"@DAMAGE@", b"Z\xfcrich & Gen\xe8ve")
    for encoding in (b"ISO-8859-1", b"latin1", b"windows-1252"):
        declaration = b'<?xml version="1.0" encoding="' + encoding + b'"?>'
        yield "declared_" + encoding.decode(), declaration + latin1, "Zürich & Genève"


def run(*args, check=True, env=None):
    return subprocess.run(args, check=check, capture_output=True, env=env)


def tag_list(path):
    listing = json.loads(run("exiftool", "-j", "-a", "-G1", "-b", "-n", "-struct", path).stdout)[0]
    return {key: value for key, value in listing.items()
            if key not in UNCOMPARED and not key.startswith("System:") and not key.startswith("Composite:")}


def with_packet(picture, packet):
    """The picture with `packet` as its only XMP: an APP1 segment after the
    JPEG's first one, or an iTXt chunk before the PNG's image data."""
    if picture.startswith(b"\xff\xd8"):
        body = b"http://ns.adobe.com/xap/1.0/\0" + packet
        first_end = 4 + struct.unpack(">H", picture[4:6])[0]
        return picture[:first_end] + b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body + picture[first_end:]
    idat = picture.index(b"IDAT") - 4
    return picture[:idat] + png_chunk(b"iTXt", b"XML:com.adobe.xmp\0\0\0\0\0" + packet) + picture[idat:]


class OddPackets(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="ordavine_odd_packets_")
        cls.bases = {}
        for extension in ("jpg", "png"):
            path = os.path.join(cls.dir, "base." + extension)
            run("convert", "-size", "48x32", "plasma:red-blue", "-seed", "3", "-strip", path)
            run("exiftool", "-q", "-overwrite_original", "-IFD0:Make=Harbour Camera", "-ExifIFD:ISO=200", path)
            cls.bases[extension] = read_file(path)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir)

    def pictures(self, name, packet):
        for extension, base in self.bases.items():
            yield write_file(self.dir, name + "." + extension, with_packet(base, packet))

    def save(self, path, *extra):
        return run(PROBE, "write", path, "--title", TITLE, "--keywords", ",".join(KEYWORDS), "--comment", COMMENT,
                   *extra, check=False)

    def assert_packet_well_formed(self, path):
        """The picture's packet, which xmllint accepts with its namespaces."""
        packet = run("exiftool", "-b", "-XMP", path).stdout
        self.assertTrue(packet)
        xmllint = subprocess.run(["xmllint", "--noout", "-"], input=packet, capture_output=True)
        self.assertEqual(xmllint.returncode, 0, xmllint.stderr.decode(errors="replace"))
        return packet

    def assert_only_written_changed(self, before, after, also_changed=()):
        changed = {key: (before.get(key), after.get(key)) for key in set(before) | set(after)
                   if key not in WRITTEN and key not in also_changed and before.get(key) != after.get(key)}
        self.assertEqual(changed, {})
        for kept in ("XMP-xmp:Rating", "XMP-crs:Exposure2012", "XMP-lr:HierarchicalSubject", "XMP-xmpMM:History",
                     "XMP-own:Shoot"):
            self.assertIn(kept, after)

    def test_a_packet_a_strict_parser_refuses_is_read_leniently(self):
        for name, packet, city in damaged_packets():
            for path in self.pictures(name, packet):
                with self.subTest(path=os.path.basename(path)):
                    before = tag_list(path)
                    saved = self.save(path)
                    self.assertEqual(saved.returncode, 0, saved.stderr.decode())
                    after = tag_list(path)
                    self.assert_only_written_changed(before, after, also_changed=["XMP-photoshop:City"])
                    self.assertEqual(after["XMP-photoshop:City"], city)
                    self.assertEqual(after["XMP-dc:Title"], TITLE)
                    self.assertEqual(after["XMP-dc:Subject"], KEYWORDS)
                    # The XMP copy of the record follows the written one, as EXIF's does.
                    self.assertEqual(after["XMP-exif:UserComment"], COMMENT)
                    self.assertEqual(after["ExifIFD:UserComment"], COMMENT)
                    self.assert_packet_well_formed(path)

    def test_a_bare_rdf_packet_is_merged_by_a_save_and_by_remove_metadata(self):
        for path in self.pictures("bare", BARE):
            with self.subTest(path=os.path.basename(path)):
                before = tag_list(path)
                saved = self.save(path)
                self.assertEqual(saved.returncode, 0, saved.stderr.decode())
                after = tag_list(path)
                self.assert_only_written_changed(before, after)
                self.assertEqual(after["XMP-dc:Title"], TITLE)
                self.assert_packet_well_formed(path)

                env = dict(os.environ, XDG_DATA_HOME=os.path.join(self.dir, "data"))
                request = json.dumps({"cmd": "remove_metadata", "args": {"filePath": path, "json": "{}"}})
                replies = subprocess.run([RUNNER], input=request + "\n", capture_output=True, text=True, env=env,
                                         timeout=60, check=True)
                self.assertEqual(json.loads(replies.stdout.splitlines()[-1]), {"ok": True, "value": "success"})
                removed = tag_list(path)
                self.assert_only_written_changed(after, removed)
                self.assertEqual(removed["XMP-dc:Title"], TITLE)
                self.assertEqual(json.loads(removed["XMP-xmp:UserComment"])["method"], 1)
                self.assert_packet_well_formed(path)

    def test_what_cannot_be_written_well_is_refused_and_the_picture_stays(self):
        cases = [
            ("unreadable", PACKET.replace(b"@DAMAGE@", b"</photoshop:Country>"), (),
             "[ERR202] Invalid XMP data: the picture's packet cannot be read: "),
            ("title_not_utf8", PACKET.replace(b"@DAMAGE@", b"x"), ("--title", b"caf\xe9"),
             "[ERR202] Invalid XMP data: the value of Title is not UTF-8 text"),
            ("keyword_not_utf8", PACKET.replace(b"@DAMAGE@", b"x"), ("--keywords", b"ok,caf\xe9"),
             "[ERR202] Invalid XMP data: a keyword is not UTF-8 text"),
        ]
        for name, packet, extra, error in cases:
            for path in self.pictures(name, packet):
                with self.subTest(path=os.path.basename(path)):
                    before, folder = read_file(path), sorted(os.listdir(self.dir))
                    saved = self.save(path, *extra)
                    self.assertNotEqual(saved.returncode, 0)
                    self.assertIn(error, saved.stderr.decode(errors="replace"))
                    self.assertEqual(read_file(path), before)
                    self.assertEqual(sorted(os.listdir(self.dir)), folder)

    def test_a_packet_with_old_prefixes_stays_readable_by_exiv2(self):
        """Photoshop once wrote the XMP basic namespace as "xap:"; a packet
        giving one namespace two prefixes is refused whole by exiv2."""
        packet = ('<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
                  '<rdf:RDF ' + RDF + '><rdf:Description rdf:about="uuid:1" xmlns:xap="http://ns.adobe.com/xap/1.0/"'
                  ' xmlns:xapMM="http://ns.adobe.com/xap/1.0/mm/"><xap:CreateDate>2004-05-06T07:08:09</xap:CreateDate>'
                  '<xap:CreatorTool>Adobe Photoshop CS Windows</xap:CreatorTool><xap:Rating>4</xap:Rating>'
                  '<xapMM:DocumentID>adobe:docid:photoshop:1</xapMM:DocumentID></rdf:Description></rdf:RDF>'
                  '</x:xmpmeta><?xpacket end="w"?>').encode()
        for path in self.pictures("xap", packet):
            with self.subTest(path=os.path.basename(path)):
                before = tag_list(path)
                saved = self.save(path)
                self.assertEqual(saved.returncode, 0, saved.stderr.decode())
                after = tag_list(path)
                for kept in ("XMP-xmp:CreateDate", "XMP-xmp:Rating", "XMP-xmpMM:DocumentID"):
                    self.assertEqual(after[kept], before[kept])
                self.assertEqual(after["XMP-dc:Title"], TITLE)
                exiv2 = run("exiv2", "-px", path, check=False)
                self.assertEqual(exiv2.returncode, 0, exiv2.stderr.decode())
                self.assertNotIn(b"rror", exiv2.stderr)
                self.assertIn(TITLE.encode(), exiv2.stdout)
                self.assertIn(b"Xmp.xmp.Rating", exiv2.stdout)

    def test_an_unreadable_packet_beside_a_readable_one_refuses_the_save(self):
        unreadable = PACKET.replace(b"@DAMAGE@", b"</photoshop:Country>")
        readable = PACKET.replace(b"@DAMAGE@", b"Harbour")
        for order, packets in (("first", (unreadable, readable)), ("last", (readable, unreadable))):
            for extension, base in self.bases.items():
                picture = base
                # Each packet goes after the JPEG's first segment, or before the PNG's image data.
                for packet in reversed(packets) if extension == "jpg" else packets:
                    picture = with_packet(picture, packet)
                path = write_file(self.dir, "two_" + order + "." + extension, picture)
                with self.subTest(path=os.path.basename(path)):
                    folder = sorted(os.listdir(self.dir))
                    saved = self.save(path)
                    self.assertNotEqual(saved.returncode, 0)
                    self.assertIn("[ERR202] Invalid XMP data: the picture's packet cannot be read: ",
                                  saved.stderr.decode(errors="replace"))
                    self.assertEqual(read_file(path), picture)
                    self.assertEqual(sorted(os.listdir(self.dir)), folder)

    def test_the_rdf_namespace_under_another_prefix(self):
        """New descriptions are written in the RDF namespace however the
        packet spells it, and replace the old title on every save."""
        rdf_uri = "http://www.w3.org/1999/02/22-rdf-syntax-ns#"
        namespaces = ('xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:xmp="http://ns.adobe.com/xap/1.0/"'
                      ' xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/"')

        def packet(wrapper_attributes, rdf, p, about):
            return ('<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/"'
                    + wrapper_attributes + '><' + rdf + '><' + p + 'Description' + about + ' ' + namespaces
                    + ' xmp:Rating="4"><dc:title><' + p + 'Alt><' + p + 'li xml:lang="x-default">old title</' + p
                    + 'li></' + p + 'Alt></dc:title><photoshop:City>Harbour</photoshop:City></' + p
                    + 'Description></' + rdf.split()[0] + '></x:xmpmeta><?xpacket end="w"?>').encode()

        forms = {
            "other_prefix": packet("", 'r:RDF xmlns:r="' + rdf_uri + '"', "r:", ' r:about=""'),
            "default_namespace": packet("", 'RDF xmlns="' + rdf_uri + '"', "", ""),
            "rdf_bound_elsewhere": packet(' xmlns:rdf="http://example.invalid/not-rdf/"',
                                          'R:RDF xmlns:R="' + rdf_uri + '"', "R:", ' R:about=""'),
        }
        for name, xmp in forms.items():
            for path in self.pictures("rdf_" + name, xmp):
                with self.subTest(path=os.path.basename(path)):
                    sizes = []
                    for _ in range(5):
                        saved = self.save(path)
                        self.assertEqual(saved.returncode, 0, saved.stderr.decode())
                        sizes.append(os.path.getsize(path))
                        packet = ElementTree.fromstring(self.assert_packet_well_formed(path))
                        self.assertEqual(len(packet.findall(".//{http://purl.org/dc/elements/1.1/}title")), 1)
                        after = tag_list(path)
                        self.assertEqual(after["XMP-dc:Title"], TITLE)
                        self.assertEqual(after["XMP-xmp:Rating"], 4)
                        self.assertEqual(after["XMP-photoshop:City"], "Harbour")
                        exiv2 = run("exiv2", "-px", path, check=False)
                        self.assertEqual(exiv2.returncode, 0, exiv2.stderr.decode())
                        self.assertNotIn(b"rror", exiv2.stderr)
                        self.assertIn(b"Xmp.dc.title", exiv2.stdout)
                        self.assertIn(TITLE.encode(), exiv2.stdout)
                        self.assertIn(b"Xmp.photoshop.City", exiv2.stdout)
                    self.assertEqual(len(set(sizes[1:])), 1, sizes)

    def test_packets_in_utf16_and_utf32_keep_their_texts(self):
        """A packet in UTF-16 or UTF-32, in either byte order, with a
        byte-order mark or without, is read as its writer wrote it and saved
        in UTF-8; five saves give one size from the second on."""
        city = "港口 Zürich"
        text = PACKET.decode().replace("@DAMAGE@", city)
        for encoding, mark in (("utf-16-le", ""), ("utf-16-le", "\ufeff"), ("utf-16-be", ""), ("utf-32-be", ""),
                               ("utf-32-le", "\ufeff")):
            for path in self.pictures("wide_" + encoding, (mark + text).encode(encoding)):
                with self.subTest(path=os.path.basename(path), mark=bool(mark)):
                    before = tag_list(path)
                    self.assertEqual(before["XMP-photoshop:City"], city)
                    sizes = []
                    for _ in range(5):
                        saved = self.save(path)
                        self.assertEqual(saved.returncode, 0, saved.stderr.decode())
                        sizes.append(os.path.getsize(path))
                        if len(sizes) == 1:
                            after = tag_list(path)
                    self.assertEqual(sizes[2:], [sizes[1]] * 3)
                    self.assert_only_written_changed(before, after)
                    self.assertEqual(after["XMP-photoshop:City"], city)
                    self.assertEqual(after["XMP-dc:Title"], TITLE)
                    self.assertTrue(self.assert_packet_well_formed(path).decode().startswith("<?xpacket"))
                    exiv2 = run("exiv2", "-pa", "-K", "Xmp.photoshop.City", "-K", "Xmp.dc.title", path, check=False)
                    self.assertEqual(exiv2.returncode, 0, exiv2.stderr.decode())
                    self.assertIn(city.encode(), exiv2.stdout)
                    self.assertIn(TITLE.encode(), exiv2.stdout)

    def test_a_keyword_xml_forbids_leaves_the_packet_well_formed(self):
        for path in self.pictures("forbidden", PACKET.replace(b"@DAMAGE@", b"x")):
            with self.subTest(path=os.path.basename(path)):
                saved = run(PROBE, "write", path, "--title", "a\x07b", "--keywords", "sea\ufffe,\ufffflight,bell\x07",
                            check=False)
                self.assertEqual(saved.returncode, 0, saved.stderr.decode())
                after = tag_list(path)
                self.assertEqual(after["XMP-dc:Subject"], ["sea", "light", "bell"])
                self.assertEqual(after["XMP-dc:Title"], "ab")
                self.assert_packet_well_formed(path)


if __name__ == "__main__":
    unittest.main(verbosity=2)
