#!/usr/bin/env python3
"""Writes sample.pdf, the small document the demo stamps: three Letter pages of a
short report in Helvetica and Times, the third page in landscape.

usage: make-sample-pdf.py OUT.pdf
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scripts"))
import pdfwriter  # noqa: E402

PAGES = [
    (612, 792, [
        ("F2", 24, 72, 700, "Quarterly Report"),
        ("F1", 12, 72, 670, "Prepared for the board of Example Holdings."),
        ("F1", 12, 72, 640, "Revenue grew in every region during the quarter, led by"),
        ("F1", 12, 72, 624, "the northern branch. Costs stayed within the budget."),
        ("F1", 12, 72, 594, "The following pages give the figures by region and month."),
    ]),
    (612, 792, [
        ("F2", 18, 72, 700, "Figures by region"),
        ("F1", 12, 72, 670, "North      1,240      1,310      1,402"),
        ("F1", 12, 72, 654, "South        980      1,005      1,020"),
        ("F1", 12, 72, 638, "East         870        901        955"),
        ("F1", 12, 72, 622, "West         760        799        812"),
    ]),
    (792, 612, [
        ("F2", 18, 72, 520, "Outlook"),
        ("F1", 12, 72, 490, "This page is in landscape: stamps follow its shape."),
        ("F1", 12, 72, 474, "The next report follows at the end of the next quarter."),
    ]),
]


def escape(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        None,  # page tree, filled below
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
        b"<< /Title (Quarterly Report) /Author (Example Holdings) /Producer (make-sample-pdf.py) >>",
    ]
    kids = []
    for width, height, lines in PAGES:
        ops = "".join("BT /%s %d Tf %d %d Td (%s) Tj ET\n" % (f, s, x, y, escape(t)) for f, s, x, y, t in lines)
        ops = ops.encode("latin-1")
        objects.append(b"<< /Length %d >>\nstream\n%sendstream" % (len(ops), ops))
        contents = len(objects)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %d %d] /Contents %d 0 R "
                       b"/Resources << /Font << /F1 3 0 R /F2 4 0 R >> /ProcSet [/PDF /Text] >> >>"
                       % (width, height, contents))
        kids.append(len(objects))
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(b"%d 0 R" % k for k in kids), len(kids))
    pdfwriter.write(sys.argv[1], objects, root=1, info=5)
    return 0


if __name__ == "__main__":
    sys.exit(main())
