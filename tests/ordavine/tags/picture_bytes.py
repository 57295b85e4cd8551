"""Picture files and PNG chunks, read and made independently of the code under test."""
import os
import struct
import zlib


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def write_file(folder, name, data):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def png_chunks(data):
    """(type, data) of each chunk after the signature."""
    out, pos = [], 8
    while pos + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        out.append((kind, data[pos + 8:pos + 8 + length]))
        pos += 12 + length
    return out


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
