#!/usr/bin/python3
"""Writes the hand-made hostile seeds of the svg harness (fuzz/svg.cpp):
documents at and past the reader's limits, broken XML, reference cycles,
huge numbers and every paint, clip and mask form, so that fuzzing starts
from both ends.  The tree's own test documents and a few real icons
(licence beside them) are seeds too.

    python3 fuzz/make_svg_seeds.py fuzz/corpus/svg
"""
import os
import sys

NS = "xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink'"


def doc(body, attrs="width='16' height='16'"):
    return f"<svg {NS} {attrs}>{body}</svg>"


def fan(levels, width):
    out = "<defs><rect id='l0' width='1' height='1'/>"
    for level in range(1, levels + 1):
        out += f"<g id='l{level}'>" + f"<use href='#l{level - 1}' x='.1'/>" * width + "</g>"
    return out + f"</defs><use href='#l{levels}'/>"


SEEDS = {
    "deep-256": doc("<g>" * 255 + "<rect width='4' height='4'/>" + "</g>" * 255),
    "deep-300": doc("<g>" * 299 + "</g>" * 299),
    "deep-use-chain": doc("<defs><rect id='u0' width='2' height='2'/>"
                          + "".join(f"<use id='u{i}' href='#u{i - 1}' x='.05'/>" for i in range(1, 300))
                          + "</defs><use href='#u299'/>"),
    "entities": "<!DOCTYPE svg [<!ENTITY a 'aaaa'><!ENTITY b '&a;&a;&a;'>]>" + doc("<g id='&b;'/>"),
    "doctype-public": "<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' 'x.dtd'>" + doc("<rect width='9' height='9'/>"),
    "use-self": doc("<use id='u' href='#u'/>"),
    "use-ancestor": doc("<g id='g'><g><use xlink:href='#g'/></g></g>"),
    "use-mutual": doc("<defs><g id='a'><use href='#b'/></g><g id='b'><use href='#a'/></g></defs><use href='#a'/>"),
    "fan-under-budget": doc(fan(3, 9)),
    "fan-over-budget": doc(fan(6, 10)),
    "clip-cycle": doc("<clipPath id='c' clip-path='url(#c)'><rect width='8' height='8' clip-path='url(#c)'/></clipPath>"
                      "<rect width='16' height='16' clip-path='url(#c)'/>"),
    "mask-cycle": doc("<mask id='m'><rect width='8' height='8' fill='#fff' mask='url(#m)'/></mask>"
                      "<rect width='16' height='16' mask='url(#m)'/>"),
    "gradient-href-cycle": doc("<linearGradient id='a' href='#b'/><linearGradient id='b' href='#a'>"
                               "<stop offset='0' stop-color='red'/><stop offset='1'/></linearGradient>"
                               "<rect width='16' height='16' fill='url(#a)'/>"),
    "huge-numbers": doc("<path d='M-1e999 0L1e999 1e999 0 1e308zM1e30 1e30A1e30 1e-30 1e9 1 1 -1e30 0'"
                        " stroke='#000' stroke-width='1e999' stroke-dasharray='1e-30 1e30'/>"
                        "<circle r='1e300' fill='red' transform='scale(1e300) rotate(1e300) skewX(90)'/>",
                        "width='1e999' height='1e-999' viewBox='0 0 1e-300 1e300'"),
    "tiny-dashes": doc("<circle cx='8' cy='8' r='7' fill='none' stroke='#000' stroke-dasharray='0.001'/>"),
    "broken-xml": f"<svg {NS}><g><rect width='4' height='4'></g>",
    "unknown-entity": doc("<rect id='&nbsp;' width='4' height='4'/>"),
    "utf16": "\ufeff" + doc("<rect/>"),
    "cdata-comments-pi": "<?xml version='1.0'?><!-- c --><?pi x?>"
                         + doc("<style><![CDATA[rect{fill:red}]]>/* x */ .a{fill:blue !important}</style>"
                               "<rect class='a' width='9' height='9'/><!-- -- -->"),
    "paths": doc("<path d='M1 1h2v2H1zm4 0l1 1 1-1 1 1z M1 9c1-1 2 1 3 0s1-1 2 0q1 1 2 0t2 0a2 1 30 1 1 3 3z"
                 "M0,0L.5.5.5-.5e1 1E+1 5'/>"),
    "everything": doc("<defs><linearGradient id='g' gradientTransform='rotate(20)' spreadMethod='reflect'>"
                      "<stop offset='0' stop-color='currentColor'/><stop offset='.5' stop-opacity='.5'/>"
                      "<stop offset='1' stop-color='hsl(40,50%,50%)'/></linearGradient>"
                      "<radialGradient id='r' href='#g' fx='.9' fy='.1' fr='.1' gradientUnits='userSpaceOnUse'/>"
                      "<clipPath id='c' clipPathUnits='objectBoundingBox'><circle cx='.5' cy='.5' r='.5'/>"
                      "<rect width='.5' height='.5'/></clipPath>"
                      "<mask id='m' maskContentUnits='objectBoundingBox'><rect width='1' height='.5' fill='#fff'/></mask>"
                      "<symbol id='s' viewBox='0 0 4 4' preserveAspectRatio='xMaxYMin slice'><circle cx='2' cy='2' r='2'/></symbol>"
                      "</defs><g opacity='.5' clip-path='url(#c)' color='teal'><rect width='16' height='16' fill='url(#g)'"
                      " stroke='url(#r)' stroke-width='2' stroke-dasharray='1,2,3' stroke-linejoin='round'/></g>"
                      "<use href='#s' x='2' width='8' height='4' mask='url(#m)'/>"
                      "<svg x='8' y='8' width='8' height='8' viewBox='0 0 2 1'><ellipse cx='1' cy='.5' rx='1' ry='.5'/></svg>"
                      "<switch><foreignObject/><polygon points='0,0 4,4 0 4'/></switch>"),
}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, text in SEEDS.items():
        data = text.encode("utf-16" if name == "utf16" else "utf-8")
        with open(os.path.join(out, name + ".svg"), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
