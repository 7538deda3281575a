#!/usr/bin/env python3
"""Writes a PDF of N pages for the host benchmark: pages share 100 resource
dictionaries (one Helvetica font), each has its own small content stream.

usage: make_pages.py OUT.pdf [N]
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import pdfwriter  # noqa: E402


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    shared = 100
    objects = {}
    # 1 catalog, 2 pages, 3 font, 4..(4+shared-1) resources, then page/contents pairs
    objects[1] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[3] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    first_res = 4
    for i in range(shared):
        objects[first_res + i] = b"<< /Font << /F1 3 0 R >> /ProcSet [/PDF /Text] >>"
    first_page = first_res + shared
    kids = []
    for p in range(count):
        page_id = first_page + 2 * p
        contents_id = page_id + 1
        kids.append(b"%d 0 R" % page_id)
        text = b"BT /F1 24 Tf 72 700 Td (Page %d of the benchmark document) Tj ET" % (p + 1)
        objects[contents_id] = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(text) + 1, text)
        objects[page_id] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources %d 0 R /Contents %d 0 R >>"
                            % (first_res + p % shared, contents_id))
    objects[2] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (count, b" ".join(kids))
    pdfwriter.write(out, objects, root=1)


if __name__ == "__main__":
    main()
