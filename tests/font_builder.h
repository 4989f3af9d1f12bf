// Builds small sfnt fonts table by table, for tests that need a font with
// one particular fault.  Tables are kept apart until `bytes()` lays them
// out behind a directory, so a test can cut or patch any of them first.
#ifndef ZELTRA_FONT_BUILDER_H
#define ZELTRA_FONT_BUILDER_H

#include <stdint.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

namespace zt {

using bytes_t = std::vector<unsigned char>;

inline void put16(bytes_t& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
inline void put32(bytes_t& b, uint32_t v)
{
    put16(b, v >> 16);
    put16(b, v & 0xFFFF);
}
inline void set16(bytes_t& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
inline void set32(bytes_t& b, size_t at, uint32_t v)
{
    set16(b, at, v >> 16);
    set16(b, at + 2, v & 0xFFFF);
}

struct font_builder_t {
    // Tables in directory order; std::map keeps tags sorted.
    std::map<std::string, bytes_t> tables;

    // Offsets of each table in the last `bytes()` result.
    std::map<std::string, uint32_t> offsets;

    bytes_t bytes()
    {
        bytes_t out;
        put32(out, tables.count("CFF ") ? 0x4F54544Fu : 0x00010000u);
        put16(out, uint32_t(tables.size()));
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        uint32_t at = uint32_t(12 + 16 * tables.size());
        for (auto& [tag, data] : tables) {
            out.insert(out.end(), tag.begin(), tag.end());
            put32(out, 0);
            put32(out, at);
            put32(out, uint32_t(data.size()));
            offsets[tag] = at;
            at += uint32_t((data.size() + 3) & ~size_t(3));
        }
        for (auto& [tag, data] : tables) {
            out.insert(out.end(), data.begin(), data.end());
            out.resize((out.size() + 3) & ~size_t(3));
        }
        return out;
    }
};

// TrueType glyph records.
inline bytes_t simple_glyph(const std::vector<std::vector<std::pair<int, int>>>& contours, bool off_curve_first = false)
{
    bytes_t g;
    int x1 = 0x7FFF, y1 = 0x7FFF, x2 = -0x8000, y2 = -0x8000, n = 0;
    for (auto& c : contours)
        for (auto [x, y] : c) {
            x1 = std::min(x1, x), y1 = std::min(y1, y), x2 = std::max(x2, x), y2 = std::max(y2, y);
            ++n;
        }
    put16(g, uint32_t(contours.size()));
    put16(g, uint32_t(x1)), put16(g, uint32_t(y1)), put16(g, uint32_t(x2)), put16(g, uint32_t(y2));
    int end = -1;
    for (auto& c : contours)
        put16(g, uint32_t(end += int(c.size())));
    put16(g, 0); // no instructions
    int i = 0;
    for (auto& c : contours)
        for (size_t k = 0; k < c.size(); ++k, ++i)
            g.push_back(off_curve_first && k == 0 ? 0 : 1); // 2-byte deltas
    int last = 0;
    for (auto& c : contours)
        for (auto [x, y] : c)
            put16(g, uint32_t(x - last)), last = x;
    last = 0;
    for (auto& c : contours)
        for (auto [x, y] : c)
            put16(g, uint32_t(y - last)), last = y;
    return g;
}

struct component_t {
    int glyph;
    int dx, dy;
    double scale = 0; // 0: none
};

// The box is what the glyph declares; its components must lie near it.
inline bytes_t composite_glyph(const std::vector<component_t>& parts, int x1 = 0, int y1 = 0, int x2 = 1000,
                               int y2 = 1000)
{
    bytes_t g;
    put16(g, 0xFFFF);
    put16(g, uint32_t(x1)), put16(g, uint32_t(y1)), put16(g, uint32_t(x2)), put16(g, uint32_t(y2));
    for (size_t i = 0; i < parts.size(); ++i) {
        const component_t& p = parts[i];
        uint32_t flags = 1 | 2; // word offsets, xy values
        if (p.scale != 0)
            flags |= 8;
        if (i + 1 < parts.size())
            flags |= 32;
        put16(g, flags);
        put16(g, uint32_t(p.glyph));
        put16(g, uint32_t(p.dx));
        put16(g, uint32_t(p.dy));
        if (p.scale != 0)
            put16(g, uint32_t(int(p.scale * 16384)));
    }
    return g;
}

// A TrueType font: glyph 0 a box, then the given glyphs, 'A' onwards
// mapped to glyphs 1, 2, ... through a format 4 cmap, 1000 units per em,
// long loca offsets.
inline font_builder_t truetype_font(std::vector<bytes_t> glyphs)
{
    glyphs.insert(glyphs.begin(), simple_glyph({{{0, 0}, {0, 700}, {500, 700}, {500, 0}}}));
    font_builder_t f;
    const uint32_t count = uint32_t(glyphs.size());

    bytes_t& head = f.tables["head"];
    head.assign(54, 0);
    set32(head, 0, 0x00010000);
    set32(head, 12, 0x5F0F3CF5);
    set16(head, 18, 1000);        // units per em
    set16(head, 36, uint32_t(-50)); // bounding box
    set16(head, 38, uint32_t(-200));
    set16(head, 40, 1000);
    set16(head, 42, 900);
    set16(head, 50, 1); // long loca

    bytes_t& hhea = f.tables["hhea"];
    hhea.assign(36, 0);
    set32(hhea, 0, 0x00010000);
    set16(hhea, 4, 800);
    set16(hhea, 6, uint32_t(-200));
    set16(hhea, 8, 90);
    set16(hhea, 34, count);

    bytes_t& maxp = f.tables["maxp"];
    maxp.assign(6, 0);
    set32(maxp, 0, 0x00005000);
    set16(maxp, 4, count);

    bytes_t& hmtx = f.tables["hmtx"];
    for (uint32_t i = 0; i < count; ++i)
        put16(hmtx, 600 + 10 * i), put16(hmtx, 0);

    bytes_t& loca = f.tables["loca"];
    bytes_t& glyf = f.tables["glyf"];
    for (auto& g : glyphs) {
        put32(loca, uint32_t(glyf.size()));
        glyf.insert(glyf.end(), g.begin(), g.end());
        glyf.resize((glyf.size() + 3) & ~size_t(3));
    }
    put32(loca, uint32_t(glyf.size()));

    // cmap: one Windows Unicode BMP record, format 4 with the segment
    // 'A'..'A'+count-2 and the closing 0xFFFF segment.
    bytes_t& cmap = f.tables["cmap"];
    put16(cmap, 0), put16(cmap, 1);
    put16(cmap, 3), put16(cmap, 1), put32(cmap, 12);
    const uint32_t last = 'A' + count - 2;
    put16(cmap, 4), put16(cmap, 32), put16(cmap, 0);
    put16(cmap, 4), put16(cmap, 4), put16(cmap, 1), put16(cmap, 0); // 2 segments
    put16(cmap, last), put16(cmap, 0xFFFF), put16(cmap, 0);
    put16(cmap, 'A'), put16(cmap, 0xFFFF);
    put16(cmap, uint32_t(1 - 'A')), put16(cmap, 1);
    put16(cmap, 0), put16(cmap, 0);
    return f;
}

// A kern table: one horizontal format 0 subtable that claims `pairs` pairs
// and holds one, glyph 1 then glyph 2 ('A' then 'B' in truetype_font)
// moved by -50 units.
inline bytes_t kern_table(uint32_t pairs)
{
    bytes_t k;
    put16(k, 0), put16(k, 1);              // version, one subtable
    put16(k, 0), put16(k, 20), put16(k, 1); // format 0, horizontal
    put16(k, pairs), put16(k, 6), put16(k, 0), put16(k, 0);
    put16(k, 1), put16(k, 2), put16(k, uint32_t(-50)); // A B -50
    return k;
}

// ---------------------------------------------------------------------------
// CFF
// ---------------------------------------------------------------------------

// A CFF INDEX with 4-byte offsets.
inline bytes_t cff_index(const std::vector<bytes_t>& objects)
{
    bytes_t b;
    put16(b, uint32_t(objects.size()));
    if (objects.empty())
        return b;
    b.push_back(4);
    uint32_t offset = 1;
    put32(b, offset);
    for (auto& o : objects)
        put32(b, offset += uint32_t(o.size()));
    for (auto& o : objects)
        b.insert(b.end(), o.begin(), o.end());
    return b;
}

// A dictionary operand as a 5-byte integer.
inline void cff_int(bytes_t& b, int32_t v)
{
    b.push_back(29);
    put32(b, uint32_t(v));
}

// A charstring operand (-107..107 in one byte, else 3 bytes).
inline void cs_int(bytes_t& b, int v)
{
    if (v >= -107 && v <= 107) {
        b.push_back(uint8_t(v + 139));
    } else {
        b.push_back(28);
        put16(b, uint32_t(v));
    }
}

// A CFF (OpenType 'OTTO') font over the given charstrings, with local and
// global subroutines.  CID-keyed when `cid`: one font dict per entry of
// `fd_of_glyph` (a format 3 FDSelect), each with the same local subrs.
inline font_builder_t cff_font(const std::vector<bytes_t>& charstrings, const std::vector<bytes_t>& subrs,
                               const std::vector<bytes_t>& gsubrs, bool cid = false)
{
    font_builder_t f = truetype_font(std::vector<bytes_t>(charstrings.size() - 1));
    f.tables.erase("glyf");
    f.tables.erase("loca");
    const uint32_t count = uint32_t(charstrings.size());

    const bytes_t header = {1, 0, 4, 4};
    const bytes_t names = cff_index({bytes_t{'T', 'e', 's', 't'}});
    const bytes_t strings = cff_index({});
    const bytes_t global = cff_index(gsubrs);
    const bytes_t local = cff_index(subrs);
    const bytes_t strings_index = cff_index({});
    const bytes_t chars = cff_index(charstrings);

    // The private dict: Subrs (19) relative to the dict's start, just after it.
    bytes_t priv;
    cff_int(priv, 6);
    priv.push_back(19);
    const uint32_t private_size = uint32_t(priv.size());

    // The top dict has fixed-size operands, so its size is known before the
    // offsets it holds.
    auto top_dict = [&](uint32_t charstrings_at, uint32_t private_at, uint32_t fdarray_at, uint32_t fdselect_at) {
        bytes_t t;
        if (cid) {
            cff_int(t, 0), cff_int(t, 0), cff_int(t, 0);
            t.push_back(12), t.push_back(30); // ROS
            cff_int(t, int32_t(fdarray_at));
            t.push_back(12), t.push_back(36);
            cff_int(t, int32_t(fdselect_at));
            t.push_back(12), t.push_back(37);
        } else {
            cff_int(t, int32_t(private_size));
            cff_int(t, int32_t(private_at));
            t.push_back(18);
        }
        cff_int(t, int32_t(charstrings_at));
        t.push_back(17);
        return t;
    };
    const size_t top_size = cff_index({top_dict(0, 0, 0, 0)}).size();
    const uint32_t after_top = uint32_t(header.size() + names.size() + top_size);
    const uint32_t global_at = after_top + uint32_t(strings.size());
    const uint32_t chars_at = global_at + uint32_t(global.size());
    const uint32_t private_at = chars_at + uint32_t(chars.size());
    const uint32_t local_at = private_at + private_size;
    const uint32_t fdarray_at = local_at + uint32_t(local.size());

    // CID: two font dicts, both naming the one private dict; FDSelect
    // format 3 puts glyph 0 in dict 0 and the rest in dict 1.
    bytes_t font_dict;
    cff_int(font_dict, int32_t(private_size));
    cff_int(font_dict, int32_t(private_at));
    font_dict.push_back(18);
    const bytes_t fdarray = cff_index({font_dict, font_dict});
    const uint32_t fdselect_at = fdarray_at + uint32_t(fdarray.size());
    bytes_t fdselect = {3};
    put16(fdselect, 2);
    put16(fdselect, 0), fdselect.push_back(0);
    put16(fdselect, 1), fdselect.push_back(1);
    put16(fdselect, count);

    bytes_t& cff = f.tables["CFF "];
    cff = header;
    auto append = [&](const bytes_t& b) { cff.insert(cff.end(), b.begin(), b.end()); };
    append(names);
    append(cff_index({top_dict(chars_at, private_at, fdarray_at, fdselect_at)}));
    append(strings);
    append(global);
    append(chars);
    append(priv);
    append(local);
    if (cid) {
        append(fdarray);
        append(fdselect);
    }
    (void)strings_index;
    return f;
}

} // namespace zt

#endif // ZELTRA_FONT_BUILDER_H
