#!/usr/bin/env python3
"""Writes one-page.pdf, the small editable document of tests that need a PDF on disk
and not a particular one: one Letter page, a line of Helvetica as /F1, no /Info.

usage: make-one-page-pdf.py OUT.pdf
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import pdfwriter  # noqa: E402


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    content = b"BT /F1 24 Tf 72 700 Td (Potato) Tj ET\n"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n%sendstream" % (len(content), content),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    ]
    pdfwriter.write(sys.argv[1], objects, root=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
