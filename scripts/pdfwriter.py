"""The one writer of the small PDFs that examples, tests and benchmarks make: the
objects in number order, a cross-reference table and the trailer.

    import pdfwriter
    pdfwriter.write("out.pdf", {1: b"<< /Type /Catalog /Pages 2 0 R >>", ...}, root=1)

objects: {number: body} with numbers 1..N (or a list, numbered from 1); root: the
catalog's number; info: the document information dictionary's number, if any;
trailer: more trailer entries as bytes (b"/Encrypt 6 0 R /ID [<..> <..>]").
"""


def write(path, objects, root, info=None, trailer=b""):
    if not isinstance(objects, dict):
        objects = {number: body for number, body in enumerate(objects, start=1)}
    size = max(objects) + 1
    with open(path, "wb") as out:
        out.write(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
        offsets = {}
        for number in range(1, size):
            offsets[number] = out.tell()
            out.write(b"%d 0 obj\n%s\nendobj\n" % (number, objects[number]))
        xref = out.tell()
        out.write(b"xref\n0 %d\n0000000000 65535 f \n" % size)
        for number in range(1, size):
            out.write(b"%010d 00000 n \n" % offsets[number])
        entries = b"/Size %d /Root %d 0 R" % (size, root)
        if info is not None:
            entries += b" /Info %d 0 R" % info
        if trailer:
            entries += b" " + trailer
        out.write(b"trailer\n<< %s >>\nstartxref\n%d\n%%%%EOF\n" % (entries, xref))
