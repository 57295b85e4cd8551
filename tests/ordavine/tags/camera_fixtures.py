"""Pictures shaped like those cameras and other programs leave, made for the tests.

The EXIF block is laid out here by hand so that it holds what the writer
must not disturb: a Canon-style maker note whose inner offsets count from the
TIFF header and point into the note, GPS, a thumbnail in IFD1, Windows XP
texts and an ImageDescription. IPTC and XMP in eight namespaces are added by
exiftool; pictures come from ImageMagick.
"""
import struct
import subprocess
import zlib

ASCII, SHORT, LONG, RATIONAL, BYTE, UNDEFINED = 2, 3, 4, 5, 1, 7
OLD_DESCRIPTION = "old description"
OLYMPUS_SERIAL = "BH1234567"
MAKES = {"canon": ("Canon", "Canon EOS TEST"), "nikon": ("NIKON", "COOLPIX TEST"),
         "olympus": ("OLYMPUS IMAGING CORP.", "FE370")}


def run(*args):
    return subprocess.run(args, check=True, capture_output=True).stdout


def ascii_value(text):
    data = text.encode() + b"\0"
    return (ASCII, len(data), data)


def xp_value(text):
    data = (text + "\0").encode("utf-16-le")
    return (BYTE, len(data), data)


class Block:
    """A TIFF block: directories first, then every value longer than four bytes."""

    def __init__(self, order, maker="canon", preview=b""):
        self.order = order  # "<" for II, ">" for MM
        self.maker = maker  # "canon", "nikon" or "olympus"
        self.preview = preview  # the JPEG a Nikon note's preview directory holds

    def pack(self, fmt, *values):
        return struct.pack(self.order + fmt, *values)

    def short(self, *v):
        return (SHORT, len(v), self.pack("%dH" % len(v), *v))

    def long(self, *v):
        return (LONG, len(v), self.pack("%dI" % len(v), *v))

    def rational(self, *pairs):
        flat = [n for pair in pairs for n in pair]
        return (RATIONAL, len(pairs), self.pack("%dI" % len(flat), *flat))

    def maker_note(self, at):
        """The note's declared bytes, and what its offsets reach right after them."""
        return {"canon": self.canon_note, "nikon": self.nikon_note, "olympus": self.olympus_note}[self.maker](at)

    def nikon_note(self, _at):
        """Nikon type 3: a TIFF header of its own ten bytes in, offsets from
        it; the preview directory and its JPEG lie past the note's declared
        length, as Coolpix cameras leave them."""
        header = b"Nikon\0\x02\x10\0\0" + b"MM\0\x2a\0\0\0\x08"
        ifd = struct.pack(">HHHII", 1, 0x0011, LONG, 1, 26) + struct.pack(">I", 0)
        preview_ifd = (struct.pack(">HHHII", 2, 0x0201, LONG, 1, 56) + struct.pack(">HHII", 0x0202, LONG, 1, len(self.preview)) +
                       struct.pack(">I", 0))
        return header + ifd, preview_ifd + self.preview

    def olympus_note(self, _at):
        """Olympus: a header stating the byte order, offsets from the note's
        start; the Equipment and CameraSettings directories lie outside it."""
        main = self.pack("HHHI4sHHIIHHII", 3, 0x0000, UNDEFINED, 4, b"0100", 0x2010, 13, 1, 54, 0x2020, 13, 1, 116)
        order_mark = b"II" if self.order == "<" else b"MM"
        note = b"OLYMPUS\0" + order_mark + self.pack("H", 3) + main + self.pack("I", 0)
        equipment = (self.pack("HHHI4sHHII", 2, 0x0000, UNDEFINED, 4, b"0100", 0x0101, ASCII, 32, 84) +
                     self.pack("I", 0) + OLYMPUS_SERIAL.encode().ljust(32, b"\0"))
        settings = self.pack("HHHI4sHHIHH", 2, 0x0000, UNDEFINED, 4, b"0100", 0x0200, SHORT, 1, 2, 0) + self.pack("I", 0)
        return note, equipment + settings

    def canon_note(self, at):
        """Canon-style: an IFD whose value offsets count from the TIFF header."""
        texts = [(0x0006, "Canon EOS TEST image type"), (0x0007, "Firmware Version 1.2.3"), (0x0009, "Lexin Owner")]
        count = len(texts) + 1
        data_at = at + 2 + 12 * count + 4
        entries, data = b"", b""
        for tag, text in texts:
            value = text.encode().ljust(32, b"\0")
            entries += self.pack("HHII", tag, ASCII, 32, data_at + len(data))
            data += value
        entries += self.pack("HHI", 0x000C, LONG, 1) + self.pack("I", 1234567)
        return self.pack("H", count) + entries + self.pack("I", 0) + data, b""

    def build(self, thumbnail, note_last=False):
        """IFD0, EXIF, GPS and IFD1 directories, the maker note right after
        them (so that everything that grows must go after it), then the values
        and the thumbnail; or with `note_last`, the maker note and what it
        reaches after everything else, as many cameras leave it."""
        order_mark = b"II" if self.order == "<" else b"MM"
        ifd0 = [
            (0x010E, ascii_value(OLD_DESCRIPTION)),
            (0x010F, ascii_value(MAKES[self.maker][0])),
            (0x0110, ascii_value(MAKES[self.maker][1])),
            (0x0112, self.short(1)),
            (0x011A, self.rational((72, 1))),
            (0x011B, self.rational((72, 1))),
            (0x0128, self.short(2)),
            (0x0131, ascii_value("Camera firmware 1.2.3")),
            (0x0132, ascii_value("2024:05:06 07:08:09")),
            (0x9C9B, xp_value("old title")),
            (0x9C9E, xp_value("old;keywords")),
            (0x9C9F, xp_value("old subject")),
        ]
        exif = [
            (0x829A, self.rational((1, 125))),
            (0x829D, self.rational((28, 10))),
            (0x8827, self.short(200)),
            (0x9000, (UNDEFINED, 4, b"0230")),
            (0x9003, ascii_value("2024:05:06 07:08:09")),
            (0x927C, None),  # the maker note
            (0x9286, (UNDEFINED, 19, b"ASCII\0\0\0old comment")),
            (0xA002, self.long(640)),
            (0xA003, self.long(480)),
        ]
        gps = [
            (0x0000, (BYTE, 4, bytes([2, 3, 0, 0]))),
            (0x0001, ascii_value("N")),
            (0x0002, self.rational((52, 1), (31, 1), (1234, 100))),
            (0x0003, ascii_value("E")),
            (0x0004, self.rational((13, 1), (24, 1), (0, 1))),
        ]
        ifd1 = [
            (0x0103, self.short(6)),
            (0x011A, self.rational((72, 1))),
            (0x011B, self.rational((72, 1))),
            (0x0128, self.short(2)),
            (0x0201, None),  # the thumbnail's offset
            (0x0202, self.long(len(thumbnail))),
        ]
        size = lambda n: 2 + 12 * n + 4
        exif_at = 8 + size(len(ifd0) + 2)
        gps_at = exif_at + size(len(exif))
        ifd1_at = gps_at + size(len(gps))
        data_at = ifd1_at + size(len(ifd1))
        ifd0 = sorted(ifd0 + [(0x8769, self.long(exif_at)), (0x8825, self.long(gps_at))])
        data = bytearray()
        if not note_last:
            note_at = data_at
            note, beyond = self.maker_note(note_at)
            data.extend(note + beyond)

        def align():
            if len(data) % 2:
                data.append(0)

        # Every value is laid out before the directories are written.
        placed = {}
        for name, entries in (("ifd0", ifd0), ("exif", exif), ("gps", gps), ("ifd1", ifd1)):
            for tag, value in entries:
                if value and len(value[2]) > 4:
                    align()
                    placed[(name, tag)] = data_at + len(data)
                    data.extend(value[2])
        align()
        thumbnail_at = data_at + len(data)
        data.extend(thumbnail)
        if note_last:
            align()
            note_at = data_at + len(data)
            note, beyond = self.maker_note(note_at)
            data.extend(note + beyond)

        def directory(name, entries, next_at):
            out = self.pack("H", len(entries))
            for tag, value in entries:
                if tag == 0x927C:
                    out += self.pack("HHII", tag, UNDEFINED, len(note), note_at)
                elif tag == 0x0201:
                    out += self.pack("HHII", tag, LONG, 1, thumbnail_at)
                else:
                    kind, count, raw = value
                    field = self.pack("I", placed[(name, tag)]) if len(raw) > 4 else raw.ljust(4, b"\0")
                    out += self.pack("HHI", tag, kind, count) + field
            return out + self.pack("I", next_at)

        return (order_mark + self.pack("HI", 42, 8) + directory("ifd0", ifd0, ifd1_at) + directory("exif", exif, 0) +
                directory("gps", gps, 0) + directory("ifd1", ifd1, 0) + bytes(data))
