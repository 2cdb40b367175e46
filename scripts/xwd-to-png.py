#!/usr/bin/env python3
"""Writes a rectangle of an X window dump (as Xvfb's -fbdir keeps its screen, 24-bit TrueColor,
32 bits per pixel) as an 8-bit RGB PNG. Needs nothing beyond Python's standard library.

    xwd-to-png.py DUMP OUTPUT.png [X,Y,WIDTH,HEIGHT]
"""
import struct
import sys
import zlib


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    dump = open(sys.argv[1], 'rb').read()
    fields = struct.unpack('>25I', dump[:100])
    header_size, depth, width, height = fields[0], fields[3], fields[4], fields[5]
    bits_per_pixel, bytes_per_line, colour_count = fields[11], fields[12], fields[19]
    if depth != 24 or bits_per_pixel != 32:
        sys.exit('only 24-bit screens with 32 bits per pixel are supported')
    x0, y0, w, h = (0, 0, width, height)
    if len(sys.argv) == 4:
        x0, y0, w, h = (int(value) for value in sys.argv[3].split(','))
        x0, y0 = max(0, x0), max(0, y0)
        w, h = min(w, width - x0), min(h, height - y0)
    pixels = header_size + colour_count * 12
    rows = []
    for y in range(y0, y0 + h):
        start = pixels + y * bytes_per_line + x0 * 4
        line = dump[start:start + w * 4]
        # Blue, green, red, padding per pixel, lowest byte first.
        rgb = bytearray(w * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
        rows.append(b'\0' + bytes(rgb))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

    with open(sys.argv[2], 'wb') as output:
        output.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
                     chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) + chunk(b'IEND', b''))


main()
