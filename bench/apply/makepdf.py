#!/usr/bin/env python3
"""Writes a PDF of N pages for the stamping benchmark.

Every page has its own small content stream and shares one font resource, like a
typical office document. The page tree is either flat (all pages under one
/Pages node) or balanced (nodes of at most FANOUT kids, as large producers write).

usage: makepdf.py N flat|balanced OUT.pdf
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import pdfwriter  # noqa: E402

FANOUT = 10


def main():
    if len(sys.argv) != 4 or sys.argv[2] not in ("flat", "balanced"):
        sys.stderr.write(__doc__)
        return 2
    count = int(sys.argv[1])
    shape = sys.argv[2]
    out_path = sys.argv[3]

    objects = {}  # number -> bytes of the object body
    next_number = [1]

    def alloc():
        number = next_number[0]
        next_number[0] += 1
        return number

    catalog = alloc()
    font = alloc()
    resources = alloc()
    objects[font] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    objects[resources] = b"<< /Font << /F1 %d 0 R >> /ProcSet [/PDF /Text] >>" % font

    # Pages first (numbers only), parents filled in once the tree is known.
    pages = []
    for index in range(count):
        page = alloc()
        contents = alloc()
        text = b"BT /F1 24 Tf 72 700 Td (Benchmark page %d) Tj ET\n" % (index + 1)
        text += b"BT /F1 10 Tf 72 680 Td (Some body text for this page, line two.) Tj ET\n"
        objects[contents] = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(text), text)
        pages.append((page, contents))

    def page_body(page, contents, parent):
        return (b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources %d 0 R /Contents %d 0 R >>"
                % (parent, resources, contents))

    if shape == "flat":
        root = alloc()
        for page, contents in pages:
            objects[page] = page_body(page, contents, root)
        kids = b" ".join(b"%d 0 R" % page for page, _ in pages)
        objects[root] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, count)
    else:
        # Level by level: groups of FANOUT become one node, until one node is left.
        level = [(page, 1, contents) for page, contents in pages]  # (object, leaf count, contents or None)
        parents = {}
        while len(level) > 1 or level[0][2] is not None:
            next_level = []
            for start in range(0, len(level), FANOUT):
                group = level[start:start + FANOUT]
                node = alloc()
                for child, _, _ in group:
                    parents[child] = node
                leaves = sum(n for _, n, _ in group)
                kids = b" ".join(b"%d 0 R" % child for child, _, _ in group)
                objects[node] = (b"<< /Type /Pages /Kids [%s] /Count %d PARENT >>" % (kids, leaves))
                next_level.append((node, leaves, None))
            level = next_level
        root = level[0][0]
        for node, body in list(objects.items()):
            if b"PARENT" in body:
                if node in parents:
                    objects[node] = body.replace(b"PARENT", b"/Parent %d 0 R" % parents[node])
                else:
                    objects[node] = body.replace(b" PARENT", b"")
        for page, contents in pages:
            objects[page] = page_body(page, contents, parents[page])

    objects[catalog] = b"<< /Type /Catalog /Pages %d 0 R >>" % root

    pdfwriter.write(out_path, objects, root=catalog)
    return 0


if __name__ == "__main__":
    sys.exit(main())
