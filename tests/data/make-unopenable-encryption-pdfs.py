#!/usr/bin/env python3
"""Writes the encrypted documents no one here can open, one per way of being out of
reach, into FOLDER: a one-page document (as one-page.pdf) whose trailer names an
/Encrypt dictionary of

  public-key.pdf        the public-key handler: /Adobe.PubSec, adbe.pkcs7.s5, recipients
  revision-7.pdf        the standard handler at a revision past 6
  version-3.pdf         the standard handler with the unpublished algorithm version 3
  other-handler.pdf     a third-party security handler of its own name

The page content is left in the clear: a reader refuses these at the dictionary,
before any object would be decrypted.

usage: make-unopenable-encryption-pdfs.py FOLDER
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import pdfwriter  # noqa: E402

ID = b"/ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>]"


def hexzeros(count):
    return b"<" + b"00" * count + b">"


DICTIONARIES = {
    "public-key.pdf": b"<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 4 /Length 128 "
    b"/CF << /DefaultCryptFilter << /CFM /AESV2 /Length 16 /Recipients [<3082010a0282010100>] >> >> "
    b"/StmF /DefaultCryptFilter /StrF /DefaultCryptFilter >>",
    "revision-7.pdf": b"<< /Filter /Standard /V 5 /R 7 /Length 256 /O " + hexzeros(48) + b" /U " + hexzeros(48) +
    b" /OE " + hexzeros(32) + b" /UE " + hexzeros(32) + b" /Perms " + hexzeros(16) +
    b" /P -4 /CF << /StdCF << /CFM /AESV3 /Length 32 >> >> /StmF /StdCF /StrF /StdCF >>",
    "version-3.pdf": b"<< /Filter /Standard /V 3 /R 4 /Length 128 /O " + hexzeros(32) + b" /U " + hexzeros(32) +
    b" /P -4 >>",
    "other-handler.pdf": b"<< /Filter /FOPN_foweb /V 1 /R 2 /Length 40 >>",
}


def main():
    if len(sys.argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    content = b"BT /F1 24 Tf 72 700 Td (Potato) Tj ET\n"
    page = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n%sendstream" % (len(content), content),
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
    ]
    for name, dictionary in DICTIONARIES.items():
        pdfwriter.write(os.path.join(sys.argv[1], name), page + [dictionary], root=1,
                        trailer=b"/Encrypt 6 0 R " + ID)
    return 0


if __name__ == "__main__":
    sys.exit(main())
