#!/usr/bin/env python3
"""Writes a PDF of N pages, each showing one page-sized image of its own (raw RGB
samples that do not compress, about 200 KB a page), like a scanned production
volume: the incremental-save benchmark's input.

usage: makeimages.py N OUT.pdf
"""
import os
import sys

WIDTH, HEIGHT = 260, 256  # 199,680 bytes of samples a page


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    count = int(sys.argv[1])
    out_path = sys.argv[2]
    offsets = {}
    with open(out_path, "wb") as out:
        out.write(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")

        def put(number, body, stream=None):
            offsets[number] = out.tell()
            out.write(b"%d 0 obj\n" % number)
            if stream is None:
                out.write(body + b"\nendobj\n")
            else:
                out.write(body + b"\nstream\n" + stream + b"\nendstream\nendobj\n")

        # 1 catalog, 2 pages; then per page: page, contents, image
        kids = b" ".join(b"%d 0 R" % (3 + 3 * i) for i in range(count))
        put(1, b"<< /Type /Catalog /Pages 2 0 R >>")
        put(2, b"<< /Type /Pages /Count %d /Kids [%s] >>" % (count, kids))
        for i in range(count):
            page, contents, image = 3 + 3 * i, 4 + 3 * i, 5 + 3 * i
            put(page, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                      b"/Resources << /XObject << /Im0 %d 0 R >> >> >>" % (contents, image))
            draw = b"q 612 0 0 792 0 0 cm /Im0 Do Q"
            put(contents, b"<< /Length %d >>" % len(draw), draw)
            samples = os.urandom(WIDTH * HEIGHT * 3)
            put(image, b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceRGB "
                       b"/BitsPerComponent 8 /Length %d >>" % (WIDTH, HEIGHT, len(samples)), samples)
        size = 3 + 3 * count
        xref = out.tell()
        out.write(b"xref\n0 %d\n0000000000 65535 f \n" % size)
        for number in range(1, size):
            out.write(b"%010d 00000 n \n" % offsets[number])
        out.write(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref))
    return 0


if __name__ == "__main__":
    sys.exit(main())
