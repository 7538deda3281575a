#!/usr/bin/env python3
"""Turns the 14 standard-font AFM files inside a jar into a C++ table.

usage: gen_std14.py JAR OUT.cpp

Widths are indexed by WinAnsi code; Symbol and ZapfDingbats by their own
built-in codes. The AFM notice travels with the generated table.
"""
import re
import sys
import zipfile

AFM_DIR = "org/apache/pdfbox/resources/afm/"
FONTS = [
    "Courier", "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique",
    "Helvetica", "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique",
    "Symbol",
    "Times-Bold", "Times-BoldItalic", "Times-Italic", "Times-Roman",
    "ZapfDingbats",
]

WIN_ANSI = {}
_ascii = ("space exclam quotedbl numbersign dollar percent ampersand quotesingle "
          "parenleft parenright asterisk plus comma hyphen period slash zero one two "
          "three four five six seven eight nine colon semicolon less equal greater "
          "question at A B C D E F G H I J K L M N O P Q R S T U V W X Y Z bracketleft "
          "backslash bracketright asciicircum underscore grave a b c d e f g h i j k l "
          "m n o p q r s t u v w x y z braceleft bar braceright asciitilde").split()
for i, n in enumerate(_ascii):
    WIN_ANSI[32 + i] = n
_high = {
    128: "Euro", 130: "quotesinglbase", 131: "florin", 132: "quotedblbase",
    133: "ellipsis", 134: "dagger", 135: "daggerdbl", 136: "circumflex",
    137: "perthousand", 138: "Scaron", 139: "guilsinglleft", 140: "OE",
    142: "Zcaron", 145: "quoteleft", 146: "quoteright", 147: "quotedblleft",
    148: "quotedblright", 149: "bullet", 150: "endash", 151: "emdash",
    152: "tilde", 153: "trademark", 154: "scaron", 155: "guilsinglright",
    156: "oe", 158: "zcaron", 159: "Ydieresis",
}
WIN_ANSI.update(_high)
_latin1 = ("space exclamdown cent sterling currency yen brokenbar section dieresis "
           "copyright ordfeminine guillemotleft logicalnot hyphen registered macron "
           "degree plusminus twosuperior threesuperior acute mu paragraph "
           "periodcentered cedilla onesuperior ordmasculine guillemotright onequarter "
           "onehalf threequarters questiondown Agrave Aacute Acircumflex Atilde "
           "Adieresis Aring AE Ccedilla Egrave Eacute Ecircumflex Edieresis Igrave "
           "Iacute Icircumflex Idieresis Eth Ntilde Ograve Oacute Ocircumflex Otilde "
           "Odieresis multiply Oslash Ugrave Uacute Ucircumflex Udieresis Yacute Thorn "
           "germandbls agrave aacute acircumflex atilde adieresis aring ae ccedilla "
           "egrave eacute ecircumflex edieresis igrave iacute icircumflex idieresis eth "
           "ntilde ograve oacute ocircumflex otilde odieresis divide oslash ugrave "
           "uacute ucircumflex udieresis yacute thorn ydieresis").split()
for i, n in enumerate(_latin1):
    WIN_ANSI[160 + i] = n
assert len(_latin1) == 96


def parse(text):
    info = {"widths_by_name": {}, "widths_by_code": {}}
    in_metrics = False
    for raw in text.splitlines():
        line = raw.strip()
        if not line:
            continue
        if line.startswith("StartCharMetrics"):
            in_metrics = True
            continue
        if line.startswith("EndCharMetrics"):
            in_metrics = False
            continue
        if in_metrics:
            fields = dict()
            for part in line.split(";"):
                bits = part.split()
                if len(bits) >= 2:
                    fields[bits[0]] = bits[1:]
            code = int(fields["C"][0])
            width = int(round(float(fields["WX"][0])))
            name = fields.get("N", [""])[0]
            info["widths_by_name"][name] = width
            if 0 <= code <= 255:
                info["widths_by_code"][code] = width
            continue
        key, _, value = line.partition(" ")
        info[key] = value.strip()
    return info


def main():
    jar, out = sys.argv[1], sys.argv[2]
    z = zipfile.ZipFile(jar)
    notice = z.read(AFM_DIR + "MustRead.html").decode("latin-1")
    notice = re.sub(r"<[^>]+>", " ", notice)
    notice = re.sub(r"\s+", " ", notice).strip()
    notice = notice.replace("Core 14 AFM Files - ReadMe", "").replace(" or ", " ", 1).replace(" Col", "")
    rows = []
    copyrights = []
    for font in FONTS:
        info = parse(z.read(AFM_DIR + font + ".afm").decode("latin-1"))
        builtin = font in ("Symbol", "ZapfDingbats")
        widths = []
        for code in range(256):
            if builtin:
                widths.append(info["widths_by_code"].get(code, 0))
            else:
                name = WIN_ANSI.get(code)
                widths.append(info["widths_by_name"].get(name, 0) if name else 0)
        bbox = [int(v) for v in info["FontBBox"].split()]
        def num(key, default=0):
            v = info.get(key)
            return int(round(float(v))) if v is not None else default
        fixed = info.get("IsFixedPitch", "false") == "true"
        italic = float(info.get("ItalicAngle", "0"))
        # Descriptor flags: fixed pitch 1, serif 2, symbolic 4, non-symbolic 32, italic 64.
        flags = 0
        if fixed:
            flags |= 1
        if font.startswith("Times"):
            flags |= 2
        flags |= 4 if builtin else 32
        if italic != 0:
            flags |= 64
        stdvw = num("StdVW")
        stdhw = num("StdHW")
        realw = [w for w in widths if w > 0]
        avg = int(round(sum(realw) / len(realw))) if realw else 0
        mx = max(widths)
        copyrights.append("%s: %s" % (font, info.get("Notice", "")))
        rows.append("    {\"%s\", %d, {%d, %d, %d, %d}, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d,\n     {%s}}," % (
            font, flags, bbox[0], bbox[1], bbox[2], bbox[3], num("CapHeight"), num("XHeight"),
            num("Ascender"), num("Descender"), int(round(italic)), stdvw, stdhw, mx, avg,
            1 if builtin else 0, ", ".join(str(w) for w in widths)))
    with open(out, "w", encoding="ascii", errors="replace") as f:
        f.write("// Generated at build time by host/tools/gen_std14.py from the 14 AFM files of\n")
        f.write("// the standard fonts. Do not edit.\n//\n// Notice accompanying the AFM files:\n")
        for chunk in re.findall(r".{1,90}(?:\s|$)", notice):
            f.write("//   %s\n" % chunk.strip())
        f.write("//\n")
        for c in copyrights:
            for chunk in re.findall(r".{1,90}(?:\s|$)", c):
                f.write("//   %s\n" % chunk.strip())
        f.write("\n#include \"host/std14metrics.h\"\n\n")
        f.write("const TStd14Metrics gStd14Metrics[%d] = {\n" % len(rows))
        f.write("\n".join(rows))
        f.write("\n};\nconst int gStd14MetricsCount = %d;\n" % len(rows))


if __name__ == "__main__":
    main()
