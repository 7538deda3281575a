#!/usr/bin/python3
"""The stamping benchmark's two stamps with PyMuPDF, for comparison only.

"Page N of M" centred at the bottom and the six-digit Bates number at the top
right, Helvetica 10, as bench/apply/run's stamp file asks.

usage: pymupdf_stamp.py IN.pdf OUT.pdf
"""
import sys

import fitz

SIZE = 10
MARGIN = 18


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    doc = fitz.open(sys.argv[1])
    count = doc.page_count
    for index, page in enumerate(doc, start=1):
        box = page.rect
        number = "Page %d of %d" % (index, count)
        bates = "%06d" % index
        width = fitz.get_text_length(number, fontname="helv", fontsize=SIZE)
        page.insert_text(((box.x0 + box.x1 - width) / 2, box.y1 - MARGIN), number, fontname="helv", fontsize=SIZE)
        width = fitz.get_text_length(bates, fontname="helv", fontsize=SIZE)
        page.insert_text((box.x1 - MARGIN - width, box.y0 + MARGIN + SIZE), bates, fontname="helv", fontsize=SIZE)
    doc.save(sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
