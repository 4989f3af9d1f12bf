#!/usr/bin/python3
"""Writes the real-font seeds of the font harness: small subsets of the
system's fonts (TrueType with composites, kern and GPOS; CFF with
subroutines; a two-face collection).  Needs Debian's python3-fonttools,
fonts-dejavu-core, fonts-cantarell and fonts-wqy-microhei.

    /usr/bin/python3 fuzz/make_font_seeds.py fuzz/corpus/font
"""
import io
import sys

from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.ttCollection import TTCollection

FONTS = "/usr/share/fonts"
DEJAVU = FONTS + "/truetype/dejavu/DejaVuSans.ttf"
DEJAVU_SERIF = FONTS + "/truetype/dejavu/DejaVuSerif.ttf"
CANTARELL = FONTS + "/opentype/cantarell/Cantarell-Regular.otf"
MICROHEI = FONTS + "/truetype/wqy/wqy-microhei.ttc"

LATIN = "AVTWoaeyg.,fi " + "".join(chr(c) for c in range(0xC0, 0x100))


def subset_font(path, text, font_number=0, **options):
    font = TTFont(path, fontNumber=font_number)
    opts = subset.Options()
    opts.layout_features = ["kern"]
    opts.notdef_outline = True
    opts.hinting = False
    opts.name_IDs = []
    opts.drop_tables += ["FFTM", "GDEF", "GSUB", "MATH", "OS/2", "gasp", "vhea", "vmtx"]
    for key, value in options.items():
        setattr(opts, key, value)
    s = subset.Subsetter(opts)
    s.populate(text=text)
    s.subset(font)
    return font


def save(font, name):
    out = io.BytesIO()
    font.save(out)
    with open(name, "wb") as f:
        f.write(out.getvalue())
    print(name, len(out.getvalue()))


def main(folder):
    save(subset_font(DEJAVU, LATIN), folder + "/dejavu-latin.ttf")
    save(subset_font(DEJAVU, "AV"), folder + "/dejavu-av.ttf")
    save(subset_font(CANTARELL, "AVTo aeg0123\u00e9"), folder + "/cantarell.otf")
    save(subset_font(MICROHEI, "\u4e2d\u6587A", 0), folder + "/microhei.ttf")
    collection = TTCollection()
    collection.fonts = [subset_font(DEJAVU, "Ag\u00e9"), subset_font(DEJAVU_SERIF, "Ab\u00e8")]
    out = io.BytesIO()
    collection.save(out)
    with open(folder + "/dejavu-pair.ttc", "wb") as f:
        f.write(out.getvalue())
    print(folder + "/dejavu-pair.ttc", len(out.getvalue()))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "fuzz/corpus/font")
