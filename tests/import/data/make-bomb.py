#!/usr/bin/env python3
"""Writes bomb.zip: a small archive holding inner.zip, which holds two entries that each inflate
to 512 MiB of zeros (1 GiB in all). "honest.puz" states its real size; "liar.puz" claims 100
bytes, so only the inflater's cap can stop it. Run from this folder: python3 make-bomb.py"""
import struct
import zlib


def deflate_zeros(total, piece=1 << 24):
    z = zlib.compressobj(9, zlib.DEFLATED, -15)
    out = bytearray()
    zeros = bytes(piece)
    for _ in range(total // piece):
        out += z.compress(zeros)
    out += z.flush()
    return bytes(out)


def archive(entries):
    """entries: (name, method, stated size, crc, data) -> bytes of a plain ZIP archive."""
    body = bytearray()
    central = bytearray()
    for name, method, size, crc, data in entries:
        offset = len(body)
        n = name.encode()
        body += struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, method, 0, 0, crc, len(data),
                            size, len(n), 0) + n + data
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, method, 0, 0, crc,
                               len(data), size, len(n), 0, 0, 0, 0, 0, offset) + n
    end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(entries), len(entries), len(central),
                      len(body), 0)
    return bytes(body + central + end)


half = 512 << 20
stream = deflate_zeros(half)
crc = zlib.crc32(bytes(half))
inner = archive([('honest.puz', 8, half, crc, stream), ('liar.puz', 8, 100, crc, stream)])
z = zlib.compressobj(9, zlib.DEFLATED, -15)
packed = z.compress(inner) + z.flush()
with open('bomb.zip', 'wb') as f:
    f.write(archive([('inner.zip', 8, len(inner), zlib.crc32(inner), packed)]))
