// zeltra-font.cpp - font data, faces with their glyph cache, sized fonts and
// UTF-8 text measurement.  stb_truetype is compiled into this unit with
// internal linkage, so none of its symbols leaves the library.
#include "zeltra-font.h"

#include <float.h>
#include <math.h>
#include <stdio.h>

#define STB_TRUETYPE_IMPLEMENTATION
// The parser's own assertions fire on malformed data, which it then handles
// by giving up; everything it would read is checked below before it runs.
#define STBTT_assert(x) ((void)0)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace {

// ---------------------------------------------------------------------------
// Reading untrusted font bytes
//
// stb_truetype follows whatever offsets and counts a file holds and checks
// almost none of them.  So before a face is opened, every structure it
// reads for that face is checked against the bytes we were given: the table
// directory, head, hhea, hmtx and maxp, the cmap subtable it picks, kern,
// GPOS and the CFF indexes.  Before a glyph's outline is first taken, the
// glyph's own records are checked: its loca entries, header, contour and
// point arrays, composite records, or a dry run of its charstring.  A face
// that fails is not created; a glyph that fails is empty (no outline, box
// 0, the advance the font gives it).  A malformed kern or GPOS table only
// loses its kerning.
// ---------------------------------------------------------------------------

uint32_t read_u16(const unsigned char* p) { return (uint32_t(p[0]) << 8) | p[1]; }

uint32_t read_u32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Two's complement views of unsigned fields, as the parser takes them.
int32_t as_signed(uint32_t c)
{
    return c <= INT32_MAX ? static_cast<int32_t>(c) : -static_cast<int32_t>(~c) - 1;
}

int32_t as_int16(uint32_t v)
{
    v &= 0xFFFF;
    return v < 0x8000 ? static_cast<int32_t>(v) : static_cast<int32_t>(v) - 0x10000;
}

// Resource limits of one glyph.  Real fonts stay far below them; hostile
// ones would otherwise recurse without end, run for hours or ask for
// gigabytes.
constexpr int kMaxComponentDepth = 16;     // nesting of composite glyphs
constexpr int kMaxComponents = 4096;       // component records in one glyph
constexpr int kMaxCharstringSteps = 1 << 18; // operators and operands in one run
constexpr int kMaxGlyphVertices = 1 << 20;

bool directory_fits(const zeltra_font_data_t* data, int offset)
{
    if (!data->data || data->size < 0 || offset < 0 || offset > data->size)
        return false;
    const uint64_t size = static_cast<uint64_t>(data->size);
    const uint64_t room = size - static_cast<uint64_t>(offset);
    if (room < 12)
        return false;
    const unsigned char* directory = data->data + offset;
    const uint32_t tables = read_u16(directory + 4);
    if ((room - 12) / 16 < tables)
        return false;
    for (uint32_t i = 0; i < tables; ++i) {
        const unsigned char* record = directory + 12 + 16 * i;
        const uint64_t start = read_u32(record + 8);
        const uint64_t length = read_u32(record + 12);
        if (start > size || length > size - start)
            return false;
    }
    return true;
}

// A table as the parser finds it: the first directory record with the tag.
// Offset 0 means absent to the parser.  The directory has been checked, so
// start + length lies inside the bytes.
struct table_t {
    uint64_t start;
    uint64_t length;
    uint64_t end() const { return start + length; }
};

table_t find_table(const unsigned char* data, int fontstart, const char* tag)
{
    const unsigned char* directory = data + fontstart;
    const uint32_t tables = read_u16(directory + 4);
    for (uint32_t i = 0; i < tables; ++i) {
        const unsigned char* record = directory + 12 + 16 * i;
        if (memcmp(record, tag, 4) == 0)
            return {read_u32(record + 8), read_u32(record + 12)};
    }
    return {0, 0};
}

// Bounded big-endian reads inside one table; a read past its end gives 0
// and clears `ok`.
struct reader_t {
    const unsigned char* base;
    uint64_t length;
    bool ok = true;

    bool has(uint64_t at, uint64_t n)
    {
        if (at <= length && n <= length - at)
            return true;
        ok = false;
        return false;
    }
    uint32_t u16(uint64_t at) { return has(at, 2) ? read_u16(base + at) : 0; }
    uint32_t u32(uint64_t at) { return has(at, 4) ? read_u32(base + at) : 0; }
};

reader_t table_reader(const unsigned char* data, table_t table) { return {data + table.start, table.length}; }

// head: units per em at 18, the bounding box at 36-43, the loca format at
// 50.  hhea: the vertical metrics at 4-9 and the count of full horizontal
// metrics at 34, each of which hmtx must hold.  maxp: the glyph count at 4.
bool metric_tables_fit(const unsigned char* data, int fontstart)
{
    const table_t head = find_table(data, fontstart, "head");
    const table_t hhea = find_table(data, fontstart, "hhea");
    const table_t hmtx = find_table(data, fontstart, "hmtx");
    const table_t maxp = find_table(data, fontstart, "maxp");
    if (!head.start || head.length < 52 || read_u16(data + head.start + 18) == 0) // 0 units per em: no scale
        return false;
    if (!hhea.start || hhea.length < 36)
        return false;
    const uint64_t long_metrics = read_u16(data + hhea.start + 34);
    if (!hmtx.start || long_metrics == 0 || hmtx.length < 4 * long_metrics)
        return false;
    return !maxp.start || maxp.length >= 6;
}

// The binary search of a format 4 subtable can end on any segment up to
// the one returned here, reading all four per-segment arrays there.
void check_cmap_format4(reader_t& s)
{
    const uint64_t segments = s.u16(6) >> 1;
    uint64_t range = s.u16(8) >> 1;
    const uint32_t selector = s.u16(10);
    uint64_t last = s.u16(12) >> 1;
    // The parser halves its search range as many times as the selector
    // says, for every character it looks up: up to 65535 times, where 15
    // halvings search the most segments a subtable can hold.
    if (selector > 16) {
        s.ok = false;
        return;
    }
    for (uint32_t k = 0; k < selector && range; ++k) {
        range >>= 1;
        last += range;
    }
    const uint64_t starts = 16 + 2 * segments, ends = 14, range_offsets = 16 + 6 * segments;
    if (!s.has(range_offsets, 2 * last + 2))
        return;
    for (uint64_t item = 0; item <= last && s.ok; ++item) {
        const uint32_t first = s.u16(starts + 2 * item), final = s.u16(ends + 2 * item);
        const uint32_t offset = s.u16(range_offsets + 2 * item);
        // Glyph ids of a segment are read relative to its range-offset field.
        if (offset != 0 && first <= final)
            s.has(range_offsets + 2 * item + offset, 2 * uint64_t(final - first) + 2);
    }
}

// The encoding records and the Unicode subtable the parser picks (the last
// one it finds), for every codepoint it may be asked.
bool cmap_fits(const unsigned char* data, int fontstart)
{
    const table_t cmap = find_table(data, fontstart, "cmap");
    if (!cmap.start)
        return false;
    reader_t r = table_reader(data, cmap);
    const uint32_t records = r.u16(2);
    uint32_t chosen = 0; // in the parser's 32-bit arithmetic
    for (uint32_t i = 0; i < records && r.ok; ++i) {
        const uint64_t record = 4 + 8 * uint64_t(i);
        const uint32_t platform = r.u16(record), encoding = r.u16(record + 2);
        if (platform == STBTT_PLATFORM_ID_UNICODE ||
            (platform == STBTT_PLATFORM_ID_MICROSOFT &&
             (encoding == STBTT_MS_EID_UNICODE_BMP || encoding == STBTT_MS_EID_UNICODE_FULL)))
            chosen = static_cast<uint32_t>(cmap.start) + r.u32(record + 4);
    }
    if (!r.ok || chosen < cmap.start || chosen >= cmap.end())
        return false;
    reader_t s{data + chosen, cmap.end() - chosen};
    switch (s.u16(0)) {
    case 0: { // byte table: length at 2, codepoints below length - 6
        const uint32_t length = s.u16(2);
        if (length > 6)
            s.has(0, length);
        break;
    }
    case 4:
        check_cmap_format4(s);
        break;
    case 6: // trimmed table: first code at 6, count at 8, ids from 10
        s.has(10, 2 * uint64_t(s.u16(8)));
        break;
    case 12:
    case 13: // groups of 12 bytes from 16, their count at 12
        s.has(16, 12 * uint64_t(s.u32(12)));
        break;
    default: // formats the parser does not read map every codepoint to 0
        break;
    }
    return s.ok;
}

// The first kern subtable, when it is the horizontal format 0 one, is
// binary-searched over its pair count.
bool kern_fits(const unsigned char* data, table_t kern)
{
    reader_t r = table_reader(data, kern);
    if (r.u16(2) < 1 || r.u16(8) != 1)
        return r.ok;
    r.has(18, 6 * uint64_t(r.u16(10)));
    return r.ok;
}

// Largest index a GPOS coverage table can give (-1 for none).
int64_t coverage_last_index(reader_t& r, uint64_t at)
{
    switch (r.u16(at)) {
    case 1: {
        const uint32_t glyphs = r.u16(at + 2);
        r.has(at + 4, 2 * uint64_t(glyphs));
        return int64_t(glyphs) - 1;
    }
    case 2: {
        const uint32_t ranges = r.u16(at + 2);
        if (!r.has(at + 4, 6 * uint64_t(ranges)))
            return -1;
        int64_t last = -1;
        for (uint32_t i = 0; i < ranges; ++i) {
            const uint64_t record = at + 4 + 6 * uint64_t(i);
            const uint32_t first = r.u16(record), final = r.u16(record + 2);
            const int64_t index = int64_t(r.u16(record + 4)) + (final - first);
            if (first <= final && index > last)
                last = index;
        }
        return last;
    }
    default:
        return -1;
    }
}

void check_class_definition(reader_t& r, uint64_t at)
{
    switch (r.u16(at)) {
    case 1:
        r.has(at + 6, 2 * uint64_t(r.u16(at + 4)));
        break;
    case 2:
        r.has(at + 4, 6 * uint64_t(r.u16(at + 2)));
        break;
    default:
        break;
    }
}

// Every pair-adjustment lookup the parser may walk, for any glyph pair.
bool gpos_fits(const unsigned char* data, table_t gpos)
{
    reader_t r = table_reader(data, gpos);
    if (r.u16(0) != 1 || r.u16(2) != 0)
        return r.ok;
    const uint64_t list = r.u16(8);
    const uint32_t lookups = r.u16(list);
    for (uint32_t i = 0; i < lookups && r.ok; ++i) {
        const uint64_t lookup = list + r.u16(list + 2 + 2 * uint64_t(i));
        const uint32_t type = r.u16(lookup), subtables = r.u16(lookup + 4);
        if (type != 2)
            continue;
        for (uint32_t k = 0; k < subtables && r.ok; ++k) {
            const uint64_t table = lookup + r.u16(lookup + 6 + 2 * uint64_t(k));
            const uint32_t format = r.u16(table);
            const int64_t last = coverage_last_index(r, table + r.u16(table + 2));
            if (last < 0)
                continue;
            if (r.u16(table + 4) != 4 || r.u16(table + 6) != 0)
                continue; // value formats the parser does not read
            if (format == 1) {
                const uint32_t pair_sets = r.u16(table + 8);
                for (int64_t c = 0; c <= last && r.ok; ++c) {
                    const uint64_t set = table + r.u16(table + 10 + 2 * uint64_t(c));
                    const uint32_t pairs = r.u16(set);
                    if (c < pair_sets)
                        r.has(set + 2, 4 * uint64_t(pairs));
                }
            } else if (format == 2) {
                check_class_definition(r, table + r.u16(table + 8));
                check_class_definition(r, table + r.u16(table + 10));
                r.has(table + 16, 2 * uint64_t(r.u16(table + 12)) * r.u16(table + 14));
            }
        }
    }
    return r.ok;
}

// ---------------------------------------------------------------------------
// CFF
//
// The parser walks the CFF table with cursors that believe it is 512 MiB
// long, and its index arithmetic overflows on hostile offsets.  cff_t makes
// the same walk over the real table: a read the parser would make past the
// table's end, or a sum that would overflow its int arithmetic, marks the
// walk failed.  Each step below mirrors the parser's step of the same name.
// ---------------------------------------------------------------------------

constexpr int32_t kCffAssumedSize = 512 * 1024 * 1024;

struct cff_buf_t {
    int64_t start; // where the cursor's bytes begin, from the table's start
    int32_t size;
    int32_t cursor;
};

struct cff_t {
    const unsigned char* table;
    int64_t length;
    bool ok = true;

    bool fail()
    {
        ok = false;
        return false;
    }
    cff_buf_t view(const stbtt__buf& b) const
    {
        return b.data ? cff_buf_t{b.data - table, b.size, b.cursor} : cff_buf_t{0, 0, 0};
    }
    uint32_t peek8(const cff_buf_t& b)
    {
        if (b.cursor >= b.size)
            return 0;
        const int64_t at = b.start + b.cursor;
        if (at < 0 || at >= length)
            return fail();
        return table[at];
    }
    uint32_t get8(cff_buf_t& b)
    {
        const uint32_t v = peek8(b);
        if (b.cursor < b.size)
            ++b.cursor;
        return v;
    }
    uint32_t get(cff_buf_t& b, int32_t n)
    {
        uint32_t v = 0;
        for (int32_t i = 0; i < n; ++i)
            v = (v << 8) | get8(b);
        return v;
    }
    void seek(cff_buf_t& b, int32_t o) { b.cursor = (o > b.size || o < 0) ? b.size : o; }
    void skip(cff_buf_t& b, int64_t o)
    {
        const int64_t to = b.cursor + o;
        if (o < INT32_MIN || o > INT32_MAX || to < INT32_MIN || to > INT32_MAX) {
            fail();
            b.cursor = b.size;
            return;
        }
        seek(b, static_cast<int32_t>(to));
    }
    cff_buf_t range(const cff_buf_t& b, int64_t o, int64_t s) const
    {
        if (o < 0 || s < 0 || o > b.size || s > b.size - o)
            return {0, 0, 0};
        return {b.start + o, static_cast<int32_t>(s), 0};
    }
    cff_buf_t get_index(cff_buf_t& b)
    {
        const int32_t start = b.cursor;
        const int32_t count = static_cast<int32_t>(get(b, 2));
        if (count) {
            const int32_t offsize = static_cast<int32_t>(get8(b));
            skip(b, int64_t(offsize) * count);
            skip(b, as_signed(get(b, offsize) - 1));
        }
        return range(b, start, int64_t(b.cursor) - start);
    }
    int32_t index_count(cff_buf_t b)
    {
        seek(b, 0);
        return static_cast<int32_t>(get(b, 2));
    }
    cff_buf_t index_get(cff_buf_t b, int32_t i)
    {
        seek(b, 0);
        const int32_t count = static_cast<int32_t>(get(b, 2));
        const int32_t offsize = static_cast<int32_t>(get8(b));
        skip(b, int64_t(i) * offsize);
        const int32_t start = as_signed(get(b, offsize));
        const int32_t end = as_signed(get(b, offsize));
        const int64_t at = 2 + int64_t(count + 1) * offsize + start;
        const int64_t length = int64_t(end) - start;
        if (at < INT32_MIN || at > INT32_MAX || length < INT32_MIN || length > INT32_MAX) {
            fail();
            return {0, 0, 0};
        }
        return range(b, at, length);
    }
    uint32_t cff_int(cff_buf_t& b)
    {
        const int32_t b0 = static_cast<int32_t>(get8(b));
        if (b0 >= 32 && b0 <= 246)
            return static_cast<uint32_t>(b0 - 139);
        if (b0 >= 247 && b0 <= 250)
            return static_cast<uint32_t>((b0 - 247) * 256 + static_cast<int32_t>(get8(b)) + 108);
        if (b0 >= 251 && b0 <= 254)
            return static_cast<uint32_t>(-(b0 - 251) * 256 - static_cast<int32_t>(get8(b)) - 108);
        if (b0 == 28)
            return get(b, 2);
        if (b0 == 29)
            return get(b, 4);
        return 0;
    }
    void skip_operand(cff_buf_t& b)
    {
        if (peek8(b) == 30) {
            skip(b, 1);
            while (b.cursor < b.size && ok) {
                const uint32_t v = get8(b);
                if ((v & 0xF) == 0xF || (v >> 4) == 0xF)
                    break;
            }
        } else {
            cff_int(b);
        }
    }
    cff_buf_t dict_get(cff_buf_t& b, uint32_t key)
    {
        seek(b, 0);
        while (b.cursor < b.size && ok) {
            const int32_t start = b.cursor;
            while (peek8(b) >= 28)
                skip_operand(b);
            const int32_t end = b.cursor;
            uint32_t op = get8(b);
            if (op == 12)
                op = get8(b) | 0x100;
            if (op == key)
                return range(b, start, int64_t(end) - start);
        }
        return range(b, 0, 0);
    }
    void dict_get_ints(cff_buf_t b, uint32_t key, int count, uint32_t* out)
    {
        cff_buf_t operands = dict_get(b, key);
        for (int i = 0; i < count && operands.cursor < operands.size; ++i)
            out[i] = cff_int(operands);
    }
    cff_buf_t get_subrs(cff_buf_t cff, cff_buf_t font_dict)
    {
        uint32_t subrs = 0, private_dict[2] = {0, 0};
        dict_get_ints(font_dict, 18, 2, private_dict);
        if (!private_dict[1] || !private_dict[0])
            return {0, 0, 0};
        const cff_buf_t dict = range(cff, as_signed(private_dict[1]), as_signed(private_dict[0]));
        dict_get_ints(dict, 19, 1, &subrs);
        if (!subrs)
            return {0, 0, 0};
        seek(cff, as_signed(private_dict[1] + subrs));
        return get_index(cff);
    }

    // Inside the table.
    bool lies_inside(const cff_buf_t& b) const { return b.start >= 0 && b.start + b.size <= length; }
    // An INDEX the parser looks objects up in: inside the table, with a
    // valid offset size and every offset inside the INDEX.
    bool index_fits(const cff_buf_t& index) const
    {
        if (!lies_inside(index))
            return false;
        if (index.size == 0) // no INDEX at all (no local subroutines)
            return true;
        const unsigned char* p = table + index.start;
        if (index.size < 2)
            return false;
        const uint32_t count = read_u16(p);
        if (count == 0)
            return true;
        if (index.size < 3)
            return false;
        const uint32_t offsize = p[2];
        const uint64_t offsets_end = 3 + uint64_t(count + 1) * offsize;
        if (offsize < 1 || offsize > 4 || offsets_end > uint64_t(index.size))
            return false;
        for (uint32_t i = 0; i <= count; ++i) {
            uint32_t v = 0;
            for (uint32_t k = 0; k < offsize; ++k)
                v = (v << 8) | p[3 + i * offsize + k];
            if (v < 1 || offsets_end - 1 + v > uint64_t(index.size))
                return false;
        }
        return true;
    }
};

// The CFF table as stbtt_InitFont reads it.
bool cff_fits(const unsigned char* data, int fontstart)
{
    const table_t table = find_table(data, fontstart, "CFF ");
    if (!table.start)
        return false;
    cff_t c{data + table.start, static_cast<int64_t>(table.length)};
    cff_buf_t b{0, kCffAssumedSize, 0};
    c.skip(b, 2);
    c.seek(b, static_cast<int32_t>(c.get8(b)));
    const cff_buf_t names = c.get_index(b);
    const cff_buf_t top_dicts = c.get_index(b);
    const cff_buf_t top = c.index_get(top_dicts, 0);
    const cff_buf_t strings = c.get_index(b);
    const cff_buf_t global_subrs = c.get_index(b);
    uint32_t charstring_type = 2, charstrings = 0, font_dicts = 0, fd_select = 0;
    c.dict_get_ints(top, 17, 1, &charstrings);
    c.dict_get_ints(top, 0x100 | 6, 1, &charstring_type);
    c.dict_get_ints(top, 0x100 | 36, 1, &font_dicts);
    c.dict_get_ints(top, 0x100 | 37, 1, &fd_select);
    const cff_buf_t subrs = c.get_subrs(b, top);
    if (charstring_type != 2 || charstrings == 0)
        return false;
    bool fits = c.lies_inside(names) && c.index_fits(top_dicts) && c.lies_inside(strings) &&
                c.index_fits(global_subrs) && c.index_fits(subrs);
    if (font_dicts) {
        if (!fd_select)
            return false;
        c.seek(b, as_signed(font_dicts));
        fits = fits && c.index_fits(c.get_index(b));
        // The glyph-to-dict map runs to the table's end once the face is open.
        fits = fits && fd_select < table.length;
    }
    c.seek(b, as_signed(charstrings));
    fits = fits && c.index_fits(c.get_index(b));
    return c.ok && fits;
}

// A dry run of one glyph's charstring, step for step as the parser runs
// it: every read, every subroutine call, every float it converts to an
// integer, and a limit on the steps and vertices.  The parser stops at
// malformed operators by itself and then gives no outline; that is fine.
class charstring_check_t {
public:
    charstring_check_t(const stbtt_fontinfo* info, int glyph)
        : info_(info), glyph_(glyph), c_{info->cff.data, info->cff.size}
    {
    }

    bool run()
    {
        int in_header = 1, maskbits = 0, depth = 0, sp = 0;
        bool have_subrs = false;
        float s[48];
        cff_buf_t stack[10], subrs = c_.view(info_->subrs);
        cff_buf_t b = c_.index_get(c_.view(info_->charstrings), glyph_);
        while (b.cursor < b.size) {
            if (!c_.ok || ++steps_ > kMaxCharstringSteps)
                return false;
            int i = 0;
            bool clear_stack = true;
            const uint32_t b0 = c_.get8(b);
            switch (b0) {
            case 0x13: // hintmask
            case 0x14: // cntrmask
                if (in_header)
                    maskbits += sp / 2;
                in_header = 0;
                c_.skip(b, (maskbits + 7) / 8);
                break;
            case 0x01: // hstem
            case 0x03: // vstem
            case 0x12: // hstemhm
            case 0x17: // vstemhm
                maskbits += sp / 2;
                break;
            case 0x15: // rmoveto
                in_header = 0;
                if (sp < 2)
                    return c_.ok;
                move_to(s[sp - 2], s[sp - 1]);
                break;
            case 0x04: // vmoveto
                in_header = 0;
                if (sp < 1)
                    return c_.ok;
                move_to(0, s[sp - 1]);
                break;
            case 0x16: // hmoveto
                in_header = 0;
                if (sp < 1)
                    return c_.ok;
                move_to(s[sp - 1], 0);
                break;
            case 0x05: // rlineto
                if (sp < 2)
                    return c_.ok;
                for (; i + 1 < sp; i += 2)
                    line_to(s[i], s[i + 1]);
                break;
            case 0x06: // hlineto
            case 0x07: { // vlineto
                if (sp < 1)
                    return c_.ok;
                bool horizontal = b0 == 0x06;
                for (; i < sp; ++i, horizontal = !horizontal)
                    horizontal ? line_to(s[i], 0) : line_to(0, s[i]);
                break;
            }
            case 0x1E: // vhcurveto
            case 0x1F: { // hvcurveto
                if (sp < 4)
                    return c_.ok;
                bool vertical = b0 == 0x1E;
                for (; i + 3 < sp; i += 4, vertical = !vertical) {
                    const float last = (sp - i == 5) ? s[i + 4] : 0.0f;
                    if (vertical)
                        curve_to(0, s[i], s[i + 1], s[i + 2], s[i + 3], last);
                    else
                        curve_to(s[i], 0, s[i + 1], s[i + 2], last, s[i + 3]);
                }
                break;
            }
            case 0x08: // rrcurveto
                if (sp < 6)
                    return c_.ok;
                for (; i + 5 < sp; i += 6)
                    curve_to(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
                break;
            case 0x18: // rcurveline
                if (sp < 8)
                    return c_.ok;
                for (; i + 5 < sp - 2; i += 6)
                    curve_to(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
                if (i + 1 >= sp)
                    return c_.ok;
                line_to(s[i], s[i + 1]);
                break;
            case 0x19: // rlinecurve
                if (sp < 8)
                    return c_.ok;
                for (; i + 1 < sp - 6; i += 2)
                    line_to(s[i], s[i + 1]);
                if (i + 5 >= sp)
                    return c_.ok;
                curve_to(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
                break;
            case 0x1A: // vvcurveto
            case 0x1B: { // hhcurveto
                if (sp < 4)
                    return c_.ok;
                float f = 0.0f;
                if (sp & 1) {
                    f = s[i];
                    i++;
                }
                for (; i + 3 < sp; i += 4) {
                    if (b0 == 0x1B)
                        curve_to(s[i], f, s[i + 1], s[i + 2], s[i + 3], 0.0f);
                    else
                        curve_to(f, s[i], s[i + 1], s[i + 2], 0.0f, s[i + 3]);
                    f = 0.0f;
                }
                break;
            }
            case 0x0A: // callsubr
            case 0x1D: { // callgsubr
                if (b0 == 0x0A && !have_subrs) {
                    if (info_->fdselect.size)
                        subrs = cid_subrs();
                    have_subrs = true;
                }
                if (sp < 1)
                    return c_.ok;
                const float f = s[--sp];
                if (!(f >= -2147483648.0f && f < 2147483648.0f))
                    return false;
                const int v = static_cast<int>(f);
                if (depth >= 10)
                    return c_.ok;
                stack[depth++] = b;
                b = subroutine(b0 == 0x0A ? subrs : c_.view(info_->gsubrs), v);
                if (b.size == 0)
                    return c_.ok;
                b.cursor = 0;
                clear_stack = false;
                break;
            }
            case 0x0B: // return
                if (depth <= 0)
                    return c_.ok;
                b = stack[--depth];
                clear_stack = false;
                break;
            case 0x0E: // endchar
                close_shape();
                return c_.ok && vertices_ <= kMaxGlyphVertices;
            case 0x0C: { // two-byte escape: the flex family
                const uint32_t b1 = c_.get8(b);
                switch (b1) {
                case 0x22: // hflex
                    if (sp < 7)
                        return c_.ok;
                    curve_to(s[0], 0, s[1], s[2], s[3], 0);
                    curve_to(s[4], 0, s[5], -s[2], s[6], 0);
                    break;
                case 0x23: // flex
                    if (sp < 13)
                        return c_.ok;
                    curve_to(s[0], s[1], s[2], s[3], s[4], s[5]);
                    curve_to(s[6], s[7], s[8], s[9], s[10], s[11]);
                    break;
                case 0x24: // hflex1
                    if (sp < 9)
                        return c_.ok;
                    curve_to(s[0], s[1], s[2], s[3], s[4], 0);
                    curve_to(s[5], 0, s[6], s[7], s[8], -(s[1] + s[3] + s[7]));
                    break;
                case 0x25: { // flex1
                    if (sp < 11)
                        return c_.ok;
                    float dx6 = s[10], dy6 = s[10];
                    const float dx = s[0] + s[2] + s[4] + s[6] + s[8];
                    const float dy = s[1] + s[3] + s[5] + s[7] + s[9];
                    if (fabs(dx) > fabs(dy))
                        dy6 = -dy;
                    else
                        dx6 = -dx;
                    curve_to(s[0], s[1], s[2], s[3], s[4], s[5]);
                    curve_to(s[6], s[7], s[8], s[9], dx6, dy6);
                    break;
                }
                default:
                    return c_.ok;
                }
                break;
            }
            default: { // an operand
                if (b0 != 255 && b0 != 28 && b0 < 32)
                    return c_.ok;
                float f;
                if (b0 == 255) {
                    f = static_cast<float>(as_signed(c_.get(b, 4))) / 0x10000;
                } else {
                    c_.skip(b, -1);
                    f = static_cast<float>(as_int16(c_.cff_int(b)));
                }
                if (sp >= 48)
                    return c_.ok;
                s[sp++] = f;
                clear_stack = false;
                break;
            }
            }
            if (clear_stack)
                sp = 0;
            if (vertices_ > kMaxGlyphVertices)
                return false;
        }
        return c_.ok;
    }

private:
    // The parser converts each coordinate it emits to int.
    void emit(float x, float y)
    {
        if (!(x >= -2147483648.0f && x < 2147483648.0f && y >= -2147483648.0f && y < 2147483648.0f))
            c_.fail();
        ++vertices_;
    }
    void close_shape()
    {
        if (first_x_ != x_ || first_y_ != y_)
            emit(first_x_, first_y_);
    }
    void move_to(float dx, float dy)
    {
        close_shape();
        first_x_ = x_ = x_ + dx;
        first_y_ = y_ = y_ + dy;
        emit(x_, y_);
    }
    void line_to(float dx, float dy)
    {
        x_ += dx;
        y_ += dy;
        emit(x_, y_);
    }
    void curve_to(float dx1, float dy1, float dx2, float dy2, float dx3, float dy3)
    {
        const float cx1 = x_ + dx1, cy1 = y_ + dy1;
        const float cx2 = cx1 + dx2, cy2 = cy1 + dy2;
        x_ = cx2 + dx3;
        y_ = cy2 + dy3;
        emit(cx1, cy1);
        emit(cx2, cy2);
        emit(x_, y_);
        vertices_ -= 2; // one cubic vertex
    }
    cff_buf_t subroutine(const cff_buf_t& index, int n)
    {
        const int32_t count = c_.index_count(index);
        const int bias = count >= 33900 ? 32768 : count >= 1240 ? 1131 : 107;
        n += bias;
        if (n < 0 || n >= count)
            return {0, 0, 0};
        return c_.index_get(index, n);
    }
    // The local subroutines of a CID-keyed font come from the font dict its
    // selector names; a glyph that maps to no dict is refused.
    cff_buf_t cid_subrs()
    {
        cff_buf_t select = c_.view(info_->fdselect);
        int selector = -1;
        c_.seek(select, 0);
        const uint32_t format = c_.get8(select);
        if (format == 0) {
            c_.skip(select, glyph_);
            selector = static_cast<int>(c_.get8(select));
        } else if (format == 3) {
            const int ranges = static_cast<int>(c_.get(select, 2));
            int start = static_cast<int>(c_.get(select, 2));
            for (int i = 0; i < ranges && c_.ok; ++i) {
                const int v = static_cast<int>(c_.get8(select));
                const int end = static_cast<int>(c_.get(select, 2));
                if (glyph_ >= start && glyph_ < end) {
                    selector = v;
                    break;
                }
                start = end;
            }
        }
        const cff_buf_t dicts = c_.view(info_->fontdicts);
        if (selector < 0 || selector >= c_.index_count(dicts)) {
            c_.fail();
            return {0, 0, 0};
        }
        return c_.get_subrs(c_.view(info_->cff), c_.index_get(dicts, selector));
    }

    const stbtt_fontinfo* info_;
    int glyph_;
    cff_t c_;
    int steps_ = 0;
    int vertices_ = 0;
    float first_x_ = 0, first_y_ = 0, x_ = 0, y_ = 0;
};

// ---------------------------------------------------------------------------
// Opening a face
// ---------------------------------------------------------------------------

// Everything stbtt_InitFont and the later metric, mapping and kerning
// queries read, for the face at `offset`.
bool face_fits(const zeltra_font_data_t* data, int offset)
{
    if (!directory_fits(data, offset))
        return false;
    const unsigned char* bytes = data->data;
    if (!metric_tables_fit(bytes, offset) || !cmap_fits(bytes, offset))
        return false;
    const table_t head = find_table(bytes, offset, "head");
    if (find_table(bytes, offset, "glyf").start) {
        // TrueType outlines: loca offsets of 16 or 32 bits, each glyph
        // checked when it is first loaded.
        return find_table(bytes, offset, "loca").start && read_u16(bytes + head.start + 50) < 2;
    }
    return cff_fits(bytes, offset);
}

// After stbtt_InitFont: drop malformed kerning, and bound the parser's CFF
// cursors by the table instead of the 512 MiB it assumes.
void restrict_face(stbtt_fontinfo* info, const unsigned char* data, int offset)
{
    if (info->kern && !kern_fits(data, find_table(data, offset, "kern")))
        info->kern = 0;
    if (info->gpos && !gpos_fits(data, find_table(data, offset, "GPOS")))
        info->gpos = 0;
    if (info->cff.size) {
        const table_t table = find_table(data, offset, "CFF ");
        info->cff.size = static_cast<int>(table.length);
        if (info->fdselect.size)
            info->fdselect.size = static_cast<int>(int64_t(table.length) - (info->fdselect.data - info->cff.data));
    }
}

// ---------------------------------------------------------------------------
// Glyph outlines
// ---------------------------------------------------------------------------

// The glyphs a face can look up: the count in maxp, and no more than loca
// or the charstrings index holds.
int glyph_count(const zeltra_font_face_t* face)
{
    const stbtt_fontinfo* info = &face->info;
    int64_t count = info->numGlyphs;
    if (info->cff.size) {
        const stbtt__buf& index = info->charstrings;
        const int64_t charstrings = index.size >= 2 ? read_u16(index.data) : 0;
        count = charstrings < count ? charstrings : count;
    } else {
        const table_t loca = find_table(info->data, info->fontstart, "loca");
        const int64_t entries = static_cast<int64_t>(loca.length / (info->indexToLocFormat ? 4 : 2));
        count = entries - 1 < count ? entries - 1 : count;
    }
    return count > 0 ? static_cast<int>(count) : 0;
}

// A codepoint's glyph; missing characters, and cmap entries naming glyphs
// the font does not have, give glyph 0.  A negative codepoint can only be
// missing, and keeping it from the lookup keeps the byte-table format from
// indexing before its table.
int glyph_index(const zeltra_font_face_t* face, int codepoint)
{
    if (codepoint < 0)
        return 0;
    const int glyph = stbtt_FindGlyphIndex(&face->info, codepoint);
    return glyph >= 0 && glyph < glyph_count(face) ? glyph : 0;
}

// The pair kerning of two glyphs in font units (GPOS first, then kern);
// 0 when the face kept neither table.
double glyph_kerning(const zeltra_font_face_t* face, int first, int second)
{
    const stbtt_fontinfo* info = &face->info;
    if (!info->kern && !info->gpos)
        return 0.0;
    return stbtt_GetGlyphKernAdvance(info, first, second);
}

// Vertices owned by malloc, as stbtt_GetGlyphShape hands them out.
struct vertices_t {
    stbtt_vertex* data = nullptr;
    int count = 0;
    vertices_t() = default;
    vertices_t(const vertices_t&) = delete;
    vertices_t& operator=(const vertices_t&) = delete;
    ~vertices_t() { free(data); }
};

// Garbage that reads as a well-formed glyph (a table offset that points
// into other data, bytes overwritten) must not cost more than a real glyph
// of its size.  In the real fonts of the tests, at up to 5.5 ems across,
// every glyph has fewer than (w + h) / 4 vertices and an outline (control
// polygon) shorter than 16 (w + h), for its box of w by h units; every
// point lies within that box except in a few composites, whose declared
// box leaves out up to 0.3 (w + h) of their components.  Glyphs beyond
// twice those bounds (or four times the point's distance), or with a box
// more than 16 ems across, are malformed.
constexpr int64_t kMaxGlyphEms = 16;
constexpr int64_t kGlyphSlack = 64; // font units: room for the smallest glyphs

struct glyph_box_t {
    int64_t x1, y1, x2, y2;
};

// The box of a glyph's outline: every point, controls included.
glyph_box_t vertices_box(const vertices_t& v)
{
    glyph_box_t b = {INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
    auto add = [&b](int64_t x, int64_t y) {
        b.x1 = x < b.x1 ? x : b.x1;
        b.y1 = y < b.y1 ? y : b.y1;
        b.x2 = x > b.x2 ? x : b.x2;
        b.y2 = y > b.y2 ? y : b.y2;
    };
    for (int i = 0; i < v.count; ++i) {
        const stbtt_vertex& p = v.data[i];
        add(p.x, p.y);
        if (p.type == STBTT_vcurve || p.type == STBTT_vcubic)
            add(p.cx, p.cy);
        if (p.type == STBTT_vcubic)
            add(p.cx1, p.cy1);
    }
    return b;
}

// The most vertices a glyph with this box may have; -1 for a box that no
// real glyph has.
int64_t vertex_budget(const glyph_box_t& box, int64_t em)
{
    const int64_t size = (box.x2 - box.x1) + (box.y2 - box.y1);
    if (box.x2 < box.x1 || box.y2 < box.y1 || size > kMaxGlyphEms * em)
        return -1;
    return size / 2 + kGlyphSlack;
}

int64_t units_per_em(const stbtt_fontinfo* info) { return read_u16(info->data + info->head + 18); }

// Whether an outline is one a real glyph with the declared box could have.
bool plausible_outline(const vertices_t& v, const glyph_box_t& box, int64_t em)
{
    if (v.count <= 0)
        return true;
    if (v.count > vertex_budget(box, em))
        return false;
    const int64_t size = (box.x2 - box.x1) + (box.y2 - box.y1);
    // Every point within the box grown by its size, and the length of the
    // control polygon, in doubles (at most 2^20 vertices of 16-bit values).
    const double x1 = double(box.x1 - size - kGlyphSlack), x2 = double(box.x2 + size + kGlyphSlack);
    const double y1 = double(box.y1 - size - kGlyphSlack), y2 = double(box.y2 + size + kGlyphSlack);
    const double longest = 32.0 * double(size) + 64.0 * double(kGlyphSlack);
    double length = 0.0, px = 0.0, py = 0.0;
    auto inside = [&](double x, double y) { return x >= x1 && x <= x2 && y >= y1 && y <= y2; };
    auto leg = [&](double x, double y) {
        length += sqrt((x - px) * (x - px) + (y - py) * (y - py));
        px = x;
        py = y;
    };
    for (int i = 0; i < v.count; ++i) {
        const stbtt_vertex& p = v.data[i];
        if (!inside(p.x, p.y))
            return false;
        if (p.type == STBTT_vmove) {
            px = p.x;
            py = p.y;
            continue;
        }
        if (p.type == STBTT_vcurve || p.type == STBTT_vcubic) {
            if (!inside(p.cx, p.cy))
                return false;
            leg(p.cx, p.cy);
        }
        if (p.type == STBTT_vcubic) {
            if (!inside(p.cx1, p.cy1))
                return false;
            leg(p.cx1, p.cy1);
        }
        leg(p.x, p.y);
    }
    return length <= longest;
}

// TrueType glyphs.  Simple glyphs are checked and then read by the parser.
// Composite glyphs are put together here with the parser's own arithmetic:
// it follows component references without limit (a glyph naming itself
// recurses until the stack runs out) and converts transformed coordinates
// to 16 bits whatever their size.
class truetype_outline_t {
public:
    explicit truetype_outline_t(const stbtt_fontinfo* info)
        : info_(info),
          data_(info->data),
          loca_(find_table(info->data, info->fontstart, "loca")),
          glyf_(find_table(info->data, info->fontstart, "glyf"))
    {
    }
    ~truetype_outline_t()
    {
        out_.release();
        flags_.release();
    }

    // The glyph's vertices and the box its header declares, or false for a
    // malformed glyph.
    bool load(int glyph, vertices_t* result, glyph_box_t* box)
    {
        uint64_t at = 0;
        const int found = locate(glyph, &at);
        if (found <= 0)
            return found == 0;
        *box = {as_int16(read_u16(data_ + at + 2)), as_int16(read_u16(data_ + at + 4)),
                as_int16(read_u16(data_ + at + 6)), as_int16(read_u16(data_ + at + 8))};
        const int32_t contours = as_int16(read_u16(data_ + at));
        // Garbage is turned away before it is read (plausible_outline has
        // the last word): a box no real glyph has, or more vertices than
        // its box allows, counting at least one for every two points.
        if (contours != 0 && (budget_ = vertex_budget(*box, units_per_em(info_))) < 0)
            return false;
        if (contours >= 0) {
            // The common case: the parser's own array, no copy.
            if (!simple_glyph_fits(at, contours, 2 * budget_))
                return false;
            result->count = stbtt_GetGlyphShape(info_, glyph, &result->data);
            return true;
        }
        if (!append_composite(at, 0))
            return false;
        result->data = out_.data;
        result->count = out_.size;
        out_ = {};
        return true;
    }

private:
    // 1 and the glyph's offset in the file; 0 for an empty glyph, as the
    // parser sees one; -1 for a glyph whose records lie outside its tables.
    int locate(int glyph, uint64_t* at) const
    {
        if (glyph < 0)
            return -1;
        if (glyph >= info_->numGlyphs)
            return 0;
        const uint64_t size = info_->indexToLocFormat ? 4 : 2;
        if ((uint64_t(glyph) + 2) * size > loca_.length)
            return -1;
        const unsigned char* entry = data_ + loca_.start + uint64_t(glyph) * size;
        const uint64_t first = size == 4 ? read_u32(entry) : 2 * uint64_t(read_u16(entry));
        const uint64_t next = size == 4 ? read_u32(entry + 4) : 2 * uint64_t(read_u16(entry + 2));
        if (first == next)
            return 0;
        // The header: contour count and box.
        if (first > glyf_.length || glyf_.length - first < 10)
            return -1;
        *at = glyf_.start + first;
        return 1;
    }

    bool simple_glyph_fits(uint64_t at, int32_t contours, int64_t max_points)
    {
        if (contours == 0)
            return true;
        reader_t r{data_ + at, glyf_.end() - at};
        const uint64_t ends = 10;
        const uint32_t instructions = r.u16(ends + 2 * uint64_t(contours));
        const uint32_t points = 1 + r.u16(ends + 2 * uint64_t(contours) - 2);
        uint64_t p = ends + 2 * uint64_t(contours) + 2 + instructions;
        if (!r.ok || points > max_points)
            return false;
        // Flags, with their repeat counts, then x and y deltas of 0, 1 or 2
        // bytes each.
        flags_.clear();
        if (!flags_.reserve(points))
            return false;
        uint32_t flag = 0, repeat = 0;
        for (uint32_t i = 0; i < points; ++i) {
            if (repeat == 0) {
                if (!r.has(p, 1))
                    return false;
                flag = r.base[p++];
                if (flag & 8) {
                    if (!r.has(p, 1))
                        return false;
                    repeat = r.base[p++];
                }
            } else {
                --repeat;
            }
            flags_.data[i] = static_cast<uint8_t>(flag);
        }
        for (uint32_t axis = 0; axis < 2; ++axis) {
            const uint32_t short_bit = axis ? 4 : 2, same_bit = axis ? 32 : 16;
            for (uint32_t i = 0; i < points; ++i) {
                const uint32_t f = flags_.data[i];
                p += (f & short_bit) ? 1 : (f & same_bit) ? 0 : 2;
            }
        }
        if (!r.has(p, 0))
            return false;
        // A contour that starts on an off-curve point looks at the point
        // after it; after the last point the parser would read past its
        // vertex array.
        uint32_t next_move = 0, j = 0;
        for (uint32_t i = 0; i < points; ++i) {
            if (i != next_move)
                continue;
            if (!(flags_.data[i] & 1)) {
                if (i + 1 >= points)
                    return false;
                if (flags_.data[i + 1] & 1)
                    ++i;
            }
            if (j >= uint32_t(contours))
                return false;
            next_move = 1 + read_u16(r.base + ends + 2 * j);
            ++j;
        }
        return true;
    }

    // Appends the glyph's vertices to out_, as stbtt_GetGlyphShape gives them.
    bool append_glyph(int glyph, int depth)
    {
        uint64_t at = 0;
        const int found = locate(glyph, &at);
        if (found <= 0)
            return found == 0;
        const int32_t contours = as_int16(read_u16(data_ + at));
        if (contours < 0)
            return append_composite(at, depth);
        if (!simple_glyph_fits(at, contours, 2 * (budget_ - out_.size)))
            return false;
        vertices_t v;
        v.count = stbtt_GetGlyphShape(info_, glyph, &v.data);
        if (v.count <= 0)
            return true;
        if (int64_t(out_.size) + v.count > budget_ || !out_.grow(v.count))
            return false;
        memcpy(out_.data + out_.size, v.data, sizeof(stbtt_vertex) * static_cast<size_t>(v.count));
        out_.size += v.count;
        return true;
    }

    static bool fits_int16(float f) { return f > -32769.0f && f < 32768.0f; }

    bool append_composite(uint64_t at, int depth)
    {
        if (depth >= kMaxComponentDepth)
            return false;
        reader_t r{data_ + at, glyf_.end() - at};
        uint64_t p = 10;
        for (;;) {
            if (++components_ > kMaxComponents)
                return false;
            const uint32_t flags = r.u16(p), component = r.u16(p + 2);
            p += 4;
            float mtx[6] = {1, 0, 0, 1, 0, 0};
            if (flags & 2) { // offsets (point matching reads nothing, as in the parser)
                if (flags & 1) {
                    mtx[4] = static_cast<float>(as_int16(r.u16(p)));
                    mtx[5] = static_cast<float>(as_int16(r.u16(p + 2)));
                    p += 4;
                } else {
                    if (r.has(p, 2)) {
                        mtx[4] = static_cast<float>(static_cast<int8_t>(r.base[p]));
                        mtx[5] = static_cast<float>(static_cast<int8_t>(r.base[p + 1]));
                    }
                    p += 2;
                }
            }
            if (flags & (1 << 3)) {
                mtx[0] = mtx[3] = static_cast<float>(as_int16(r.u16(p))) / 16384.0f;
                mtx[1] = mtx[2] = 0;
                p += 2;
            } else if (flags & (1 << 6)) {
                mtx[0] = static_cast<float>(as_int16(r.u16(p))) / 16384.0f;
                mtx[1] = mtx[2] = 0;
                mtx[3] = static_cast<float>(as_int16(r.u16(p + 2))) / 16384.0f;
                p += 4;
            } else if (flags & (1 << 7)) {
                mtx[0] = static_cast<float>(as_int16(r.u16(p))) / 16384.0f;
                mtx[1] = static_cast<float>(as_int16(r.u16(p + 2))) / 16384.0f;
                mtx[2] = static_cast<float>(as_int16(r.u16(p + 4))) / 16384.0f;
                mtx[3] = static_cast<float>(as_int16(r.u16(p + 6))) / 16384.0f;
                p += 8;
            }
            if (!r.ok)
                return false;
            const float m = static_cast<float>(sqrt(mtx[0] * mtx[0] + mtx[1] * mtx[1]));
            const float n = static_cast<float>(sqrt(mtx[2] * mtx[2] + mtx[3] * mtx[3]));
            const int32_t first = out_.size;
            if (!append_glyph(static_cast<int>(component), depth + 1))
                return false;
            for (int32_t i = first; i < out_.size; ++i) {
                stbtt_vertex* v = &out_.data[i];
                stbtt_vertex_type x = v->x, y = v->y;
                const float vx = m * (mtx[0] * x + mtx[2] * y + mtx[4]);
                const float vy = n * (mtx[1] * x + mtx[3] * y + mtx[5]);
                x = v->cx;
                y = v->cy;
                const float cx = m * (mtx[0] * x + mtx[2] * y + mtx[4]);
                const float cy = n * (mtx[1] * x + mtx[3] * y + mtx[5]);
                if (!fits_int16(vx) || !fits_int16(vy) || !fits_int16(cx) || !fits_int16(cy))
                    return false;
                v->x = static_cast<stbtt_vertex_type>(vx);
                v->y = static_cast<stbtt_vertex_type>(vy);
                v->cx = static_cast<stbtt_vertex_type>(cx);
                v->cy = static_cast<stbtt_vertex_type>(cy);
            }
            if (!(flags & (1 << 5)))
                return true;
        }
    }

    const stbtt_fontinfo* info_;
    const unsigned char* data_;
    table_t loca_, glyf_;
    int components_ = 0;
    int64_t budget_ = 0; // vertices the glyph's box allows
    zeltra_array_t<stbtt_vertex> out_ = {};
    zeltra_array_t<uint8_t> flags_ = {};

public:
    truetype_outline_t(const truetype_outline_t&) = delete;
    truetype_outline_t& operator=(const truetype_outline_t&) = delete;
};

// A glyph's outline vertices; false for a malformed glyph, which is then
// drawn and measured as an empty one.
bool glyph_outline(const zeltra_font_face_t* face, int glyph, vertices_t* vertices)
{
    const stbtt_fontinfo* info = &face->info;
    if (glyph >= glyph_count(face))
        return glyph == 0; // a font without glyphs: glyph 0 is empty
    glyph_box_t declared;
    if (info->cff.size) {
        if (!charstring_check_t(info, glyph).run())
            return false;
        vertices->count = stbtt_GetGlyphShape(info, glyph, &vertices->data);
        // A charstring declares no box: its outline's own.
        declared = vertices_box(*vertices);
    } else {
        truetype_outline_t outline(info);
        if (!outline.load(glyph, vertices, &declared))
            return false;
    }
    if (plausible_outline(*vertices, declared, units_per_em(info)))
        return true;
    free(vertices->data);
    vertices->data = nullptr;
    vertices->count = 0;
    return false;
}

// ---------------------------------------------------------------------------
// Glyph cache
// ---------------------------------------------------------------------------

void fill_entry(zeltra_font_face_t* face, zeltra_glyph_cache_entry_t* entry, int codepoint)
{
    entry->codepoint = codepoint;
    // A path that a caller still holds (zeltra_font_face_get_char_path)
    // stays that caller's glyph: the entry lets it go and takes a new one.
    if (entry->path && entry->path->ref_count > 1) {
        zeltra_path_destroy(entry->path);
        entry->path = nullptr;
    }
    if (entry->path)
        zeltra_path_clear(entry->path);
    else
        entry->path = zeltra_path_create();
    // Without a path the entry answers this query but is filled again next time.
    entry->valid = entry->path != nullptr;

    const stbtt_fontinfo* info = &face->info;
    const int glyph = glyph_index(face, codepoint);
    vertices_t vertices;
    const bool good = glyph_outline(face, glyph, &vertices);
    if (zeltra_path_t* path = entry->path) {
        for (int i = 0; i < vertices.count; ++i) {
            const stbtt_vertex& v = vertices.data[i];
            switch (v.type) {
            case STBTT_vmove:
                zeltra_path_move_to(path, v.x, v.y);
                break;
            case STBTT_vline:
                zeltra_path_line_to(path, v.x, v.y);
                break;
            case STBTT_vcurve:
                zeltra_path_quad_to(path, v.cx, v.cy, v.x, v.y);
                break;
            case STBTT_vcubic:
                zeltra_path_cubic_to(path, v.cx, v.cy, v.cx1, v.cy1, v.x, v.y);
                break;
            default:
                break;
            }
        }
    }

    int advance = 0;
    stbtt_GetGlyphHMetrics(info, glyph, &advance, nullptr);
    entry->advance = advance;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!good || glyph >= glyph_count(face) || !stbtt_GetGlyphBox(info, glyph, &x1, &y1, &x2, &y2))
        x1 = y1 = x2 = y2 = 0; // an empty glyph such as a space
    entry->x1 = x1;
    entry->y1 = y1;
    entry->x2 = x2;
    entry->y2 = y2;
}

// The direct-mapped entry of a codepoint, filled for it.
const zeltra_glyph_cache_entry_t* glyph_entry(zeltra_font_face_t* face, int codepoint)
{
    zeltra_glyph_cache_entry_t* entry = &face->glyphs[static_cast<uint32_t>(codepoint) & 0xFF];
    if (!entry->valid || entry->codepoint != codepoint)
        fill_entry(face, entry, codepoint);
    return entry;
}

void box_rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, zeltra_rect_t* rect)
{
    // Differences in 64 bits: the box comes from the font's own numbers.
    rect->x = x1;
    rect->y = y1;
    rect->w = static_cast<double>(static_cast<int64_t>(x2) - x1);
    rect->h = static_cast<double>(static_cast<int64_t>(y2) - y1);
}

// Font units to user units: (s, 0, 0, -s) placed with the glyph origin at
// (x, 0).
void glyph_matrix(double s, double x, zeltra_matrix_t* m)
{
    zeltra_matrix_init_translate(m, x, 0.0);
    zeltra_matrix_scale(m, s, -s);
}

// ---------------------------------------------------------------------------
// UTF-8
//
// Lenient decoding: continuation bytes are taken whatever their value, and
// a stray continuation byte met as a lead byte stands for itself.  A
// sequence cut off by the end of the text ends the text.
// ---------------------------------------------------------------------------

constexpr uint8_t trailing[256] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5,
};

// The marker bits that the accumulation leaves in a sequence of 1 + n bytes.
constexpr uint32_t offsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u,
                                 0x03C82080u, 0xFA082080u, 0x82082080u};

// Calls visit(codepoint) for every character of the text.
template <typename Visit>
void decode_utf8(const char* text, int length, Visit&& visit)
{
    if (!text || length <= 0)
        return;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + length;
    while (p < end) {
        const int n = trailing[*p];
        if (end - p <= n)
            return;
        uint32_t c = 0;
        for (int i = 0; i < n; ++i)
            c = (c + *p++) << 6;
        c += *p++;
        c -= offsets[n];
        visit(as_signed(c));
    }
}

int text_length(const char* text)
{
    if (!text)
        return 0;
    const size_t length = strlen(text);
    return length > INT32_MAX ? INT32_MAX : static_cast<int>(length);
}

} // namespace

// ---------------------------------------------------------------------------
// Font data
// ---------------------------------------------------------------------------

zeltra_font_data_t* zeltra_font_data_load_from_memory(unsigned char* data, int size, int owns)
{
    auto* font_data = static_cast<zeltra_font_data_t*>(malloc(sizeof(zeltra_font_data_t)));
    if (!font_data) {
        if (owns)
            free(data); // the bytes were handed over
        return nullptr;
    }
    font_data->ref_count = 1;
    font_data->data = data;
    font_data->size = size;
    font_data->owns_data = owns;
    return font_data;
}

zeltra_font_data_t* zeltra_font_data_load_from_file(const char* filename)
{
    if (!filename)
        return nullptr;
    int32_t length = 0;
    unsigned char* bytes = zeltra_file_read(filename, &length);
    if (!bytes)
        return nullptr;
    return zeltra_font_data_load_from_memory(bytes, static_cast<int>(length), 1);
}

zeltra_font_data_t* zeltra_font_data_reference(zeltra_font_data_t* data)
{
    return zeltra_object_reference(data);
}

void zeltra_font_data_destroy(zeltra_font_data_t* data)
{
    if (!zeltra_object_release(data))
        return;
    if (data->owns_data)
        free(data->data);
    free(data);
}

int zeltra_font_data_get_reference_count(const zeltra_font_data_t* data) { return zeltra_object_reference_count(data); }

int zeltra_font_data_face_count(const zeltra_font_data_t* data)
{
    // stb_truetype reads the 4-byte tag, and for a collection its 12-byte
    // header; a collection whose offset table runs past the end is no font.
    if (!data->data || data->size < 4)
        return 0;
    const bool collection = memcmp(data->data, "ttcf", 4) == 0;
    if (collection && data->size < 12)
        return 0;
    const int count = stbtt_GetNumberOfFonts(data->data);
    if (collection && (count < 0 || static_cast<uint64_t>(count) > (static_cast<uint64_t>(data->size) - 12) / 4))
        return 0;
    return count;
}

// ---------------------------------------------------------------------------
// Font faces
// ---------------------------------------------------------------------------

zeltra_font_face_t* zeltra_font_face_load_from_data(zeltra_font_data_t* data, int offset)
{
    if (!data || !face_fits(data, offset))
        return nullptr;
    stbtt_fontinfo info;
    memset(&info, 0, sizeof(info)); // the parser leaves some fields unset
    if (!stbtt_InitFont(&info, data->data, offset))
        return nullptr;
    restrict_face(&info, data->data, offset);
    auto* face = static_cast<zeltra_font_face_t*>(malloc(sizeof(zeltra_font_face_t)));
    if (!face)
        return nullptr;
    face->ref_count = 1;
    face->data = zeltra_font_data_reference(data);
    face->info = info;
    int ascent = 0, descent = 0, line_gap = 0;
    stbtt_GetFontVMetrics(&face->info, &ascent, &descent, &line_gap);
    face->ascent = ascent;
    face->descent = descent;
    face->line_gap = line_gap;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    stbtt_GetFontBoundingBox(&face->info, &x1, &y1, &x2, &y2);
    face->x1 = x1;
    face->y1 = y1;
    face->x2 = x2;
    face->y2 = y2;
    memset(face->glyphs, 0, sizeof(face->glyphs)); // no entry valid, no path
    return face;
}

zeltra_font_face_t* zeltra_font_face_load_from_memory(unsigned char* data, int size, int owns)
{
    zeltra_font_data_t* font_data = zeltra_font_data_load_from_memory(data, size, owns);
    zeltra_font_face_t* face = zeltra_font_face_load_from_data(font_data, 0);
    zeltra_font_data_destroy(font_data);
    return face;
}

zeltra_font_face_t* zeltra_font_face_load_from_file(const char* filename)
{
    zeltra_font_data_t* font_data = zeltra_font_data_load_from_file(filename);
    zeltra_font_face_t* face = zeltra_font_face_load_from_data(font_data, 0);
    zeltra_font_data_destroy(font_data);
    return face;
}

zeltra_font_face_t* zeltra_font_face_reference(zeltra_font_face_t* face)
{
    return zeltra_object_reference(face);
}

void zeltra_font_face_destroy(zeltra_font_face_t* face)
{
    if (!zeltra_object_release(face))
        return;
    for (auto& entry : face->glyphs)
        zeltra_path_destroy(entry.path);
    zeltra_font_data_destroy(face->data);
    free(face);
}

int zeltra_font_face_get_reference_count(const zeltra_font_face_t* face) { return zeltra_object_reference_count(face); }

double zeltra_font_face_get_ascent(const zeltra_font_face_t* face) { return face->ascent; }
double zeltra_font_face_get_descent(const zeltra_font_face_t* face) { return face->descent; }
double zeltra_font_face_get_line_gap(const zeltra_font_face_t* face) { return face->line_gap; }

double zeltra_font_face_get_leading(const zeltra_font_face_t* face)
{
    return static_cast<double>(static_cast<int64_t>(face->ascent) - face->descent + face->line_gap);
}

void zeltra_font_face_get_extents(const zeltra_font_face_t* face, zeltra_rect_t* extents)
{
    box_rect(face->x1, face->y1, face->x2, face->y2, extents);
}

double zeltra_font_face_get_kerning(const zeltra_font_face_t* face, int first, int second)
{
    return glyph_kerning(face, glyph_index(face, first), glyph_index(face, second));
}

double zeltra_font_face_get_scale(const zeltra_font_face_t* face, double size)
{
    // Sizes beyond single precision become infinite, as the conversion
    // rounds them, without converting an out-of-range value.
    const float pixels = size > FLT_MAX ? INFINITY : size < -FLT_MAX ? -INFINITY : static_cast<float>(size);
    return stbtt_ScaleForMappingEmToPixels(&face->info, pixels);
}

void zeltra_font_face_get_matrix(const zeltra_font_face_t* face, double size, zeltra_matrix_t* matrix)
{
    const double s = zeltra_font_face_get_scale(face, size);
    matrix->m00 = s;
    matrix->m10 = 0.0;
    matrix->m01 = 0.0;
    matrix->m11 = -s;
    matrix->m02 = 0.0;
    matrix->m12 = 0.0;
}

zeltra_path_t* zeltra_font_face_get_char_path(zeltra_font_face_t* face, int codepoint)
{
    return zeltra_path_reference(glyph_entry(face, codepoint)->path);
}

void zeltra_font_face_get_char_extents(zeltra_font_face_t* face, int codepoint, zeltra_rect_t* extents)
{
    const zeltra_glyph_cache_entry_t* entry = glyph_entry(face, codepoint);
    box_rect(entry->x1, entry->y1, entry->x2, entry->y2, extents);
}

double zeltra_font_face_get_char_advance(zeltra_font_face_t* face, int codepoint)
{
    return glyph_entry(face, codepoint)->advance;
}

const char* zeltra_font_face_get_style(const zeltra_font_face_t*) { return nullptr; }
const char* zeltra_font_face_get_family(const zeltra_font_face_t*) { return nullptr; }

// ---------------------------------------------------------------------------
// Fonts
// ---------------------------------------------------------------------------

zeltra_font_t* zeltra_font_load_from_face(zeltra_font_face_t* face, double size)
{
    if (!face)
        return nullptr;
    auto* font = static_cast<zeltra_font_t*>(malloc(sizeof(zeltra_font_t)));
    if (!font)
        return nullptr;
    font->ref_count = 1;
    font->size = size;
    font->face = zeltra_font_face_reference(face);
    font->kerning = 0;
    return font;
}

namespace {

zeltra_font_t* font_taking_face(zeltra_font_face_t* face, double size)
{
    zeltra_font_t* font = zeltra_font_load_from_face(face, size);
    zeltra_font_face_destroy(face);
    return font;
}

} // namespace

zeltra_font_t* zeltra_font_load_from_memory(unsigned char* data, int size, int owns, double font_size)
{
    return font_taking_face(zeltra_font_face_load_from_memory(data, size, owns), font_size);
}

zeltra_font_t* zeltra_font_load_from_file(const char* filename, double size)
{
    return font_taking_face(zeltra_font_face_load_from_file(filename), size);
}

zeltra_font_t* zeltra_font_load_from_data(zeltra_font_data_t* data, int offset, double size)
{
    return font_taking_face(zeltra_font_face_load_from_data(data, offset), size);
}

zeltra_font_t* zeltra_font_reference(zeltra_font_t* font)
{
    return zeltra_object_reference(font);
}

void zeltra_font_destroy(zeltra_font_t* font)
{
    if (!zeltra_object_release(font))
        return;
    zeltra_font_face_destroy(font->face);
    free(font);
}

int zeltra_font_get_reference_count(const zeltra_font_t* font) { return zeltra_object_reference_count(font); }

zeltra_font_face_t* zeltra_font_get_face(const zeltra_font_t* font) { return font->face; }

void zeltra_font_set_face(zeltra_font_t* font, zeltra_font_face_t* face)
{
    // Reference first: the new face may be the one held now.
    zeltra_font_face_reference(face);
    zeltra_font_face_destroy(font->face);
    font->face = face;
}

void zeltra_font_set_size(zeltra_font_t* font, double size) { font->size = size; }
double zeltra_font_get_size(const zeltra_font_t* font) { return font->size; }

const char* zeltra_font_get_style(const zeltra_font_t* font) { return zeltra_font_face_get_style(font->face); }
const char* zeltra_font_get_family(const zeltra_font_t* font) { return zeltra_font_face_get_family(font->face); }

double zeltra_font_get_scale(const zeltra_font_t* font) { return zeltra_font_face_get_scale(font->face, font->size); }

double zeltra_font_get_ascent(const zeltra_font_t* font)
{
    return zeltra_font_face_get_ascent(font->face) * zeltra_font_get_scale(font);
}

double zeltra_font_get_descent(const zeltra_font_t* font)
{
    return zeltra_font_face_get_descent(font->face) * zeltra_font_get_scale(font);
}

double zeltra_font_get_line_gap(const zeltra_font_t* font)
{
    return zeltra_font_face_get_line_gap(font->face) * zeltra_font_get_scale(font);
}

double zeltra_font_get_leading(const zeltra_font_t* font)
{
    return zeltra_font_face_get_leading(font->face) * zeltra_font_get_scale(font);
}

double zeltra_font_get_kerning(const zeltra_font_t* font, int first, int second)
{
    return zeltra_font_face_get_kerning(font->face, first, second) * zeltra_font_get_scale(font);
}

double zeltra_font_get_char_advance(const zeltra_font_t* font, int codepoint)
{
    return glyph_entry(font->face, codepoint)->advance * zeltra_font_get_scale(font);
}

zeltra_path_t* zeltra_font_get_char_path(const zeltra_font_t* font, int codepoint)
{
    zeltra_path_t* path = zeltra_path_create();
    if (!path)
        return nullptr;
    zeltra_matrix_t m;
    zeltra_font_face_get_matrix(font->face, font->size, &m);
    if (const zeltra_path_t* glyph = glyph_entry(font->face, codepoint)->path)
        zeltra_path_add_path(path, glyph, &m);
    return path;
}

void zeltra_font_get_char_extents(const zeltra_font_t* font, int codepoint, zeltra_rect_t* extents)
{
    zeltra_matrix_t m;
    zeltra_font_face_get_matrix(font->face, font->size, &m);
    zeltra_font_face_get_char_extents(font->face, codepoint, extents);
    zeltra_matrix_map_rect(&m, extents, extents);
}

void zeltra_font_get_extents(const zeltra_font_t* font, zeltra_rect_t* extents)
{
    zeltra_matrix_t m;
    zeltra_font_face_get_matrix(font->face, font->size, &m);
    zeltra_font_face_get_extents(font->face, extents);
    zeltra_matrix_map_rect(&m, extents, extents);
}

// Text is laid out on the baseline from x = 0, each glyph advancing the pen
// by its own advance, no character treated specially.  With kerning on,
// the pair kerning of each character and the one before it moves the pen
// before the character is placed.

namespace {

struct text_pen_t {
    const zeltra_font_t* font;
    double s;
    double x = 0.0;
    int previous = -1; // glyph of the character before, while kerning

    explicit text_pen_t(const zeltra_font_t* f) : font(f), s(zeltra_font_get_scale(f)) {}

    // Where the glyph of codepoint c is placed.
    double place(int32_t c)
    {
        if (font->kerning) {
            const int glyph = glyph_index(font->face, c);
            if (previous >= 0)
                x += glyph_kerning(font->face, previous, glyph) * s;
            previous = glyph;
        }
        return x;
    }
    void advance(const zeltra_glyph_cache_entry_t* entry) { x += entry->advance * s; }
};

} // namespace

void zeltra_font_set_kerning_enabled(zeltra_font_t* font, int on) { font->kerning = on ? 1 : 0; }
int zeltra_font_get_kerning_enabled(const zeltra_font_t* font) { return font->kerning; }

double zeltra_font_get_textn_advance(const zeltra_font_t* font, const char* utf8, int length)
{
    text_pen_t pen(font);
    decode_utf8(utf8, length, [&](int32_t c) {
        pen.place(c);
        pen.advance(glyph_entry(font->face, c));
    });
    return pen.x;
}

double zeltra_font_get_text_advance(const zeltra_font_t* font, const char* utf8)
{
    return zeltra_font_get_textn_advance(font, utf8, text_length(utf8));
}

void zeltra_font_get_textn_extents(const zeltra_font_t* font, const char* utf8, int length, zeltra_rect_t* extents)
{
    text_pen_t pen(font);
    zeltra_rect_init_invalid(extents);
    decode_utf8(utf8, length, [&](int32_t c) {
        const double x = pen.place(c);
        const zeltra_glyph_cache_entry_t* entry = glyph_entry(font->face, c);
        zeltra_matrix_t m;
        glyph_matrix(pen.s, x, &m);
        zeltra_rect_t box;
        box_rect(entry->x1, entry->y1, entry->x2, entry->y2, &box);
        zeltra_matrix_map_rect(&m, &box, &box);
        zeltra_rect_unite(extents, &box);
        pen.advance(entry);
    });
}

void zeltra_font_get_text_extents(const zeltra_font_t* font, const char* utf8, zeltra_rect_t* extents)
{
    zeltra_font_get_textn_extents(font, utf8, text_length(utf8), extents);
}

zeltra_path_t* zeltra_font_get_textn_path(const zeltra_font_t* font, const char* utf8, int length)
{
    zeltra_path_t* path = zeltra_path_create();
    if (!path)
        return nullptr;
    text_pen_t pen(font);
    decode_utf8(utf8, length, [&](int32_t c) {
        const double x = pen.place(c);
        const zeltra_glyph_cache_entry_t* entry = glyph_entry(font->face, c);
        if (entry->path) {
            zeltra_matrix_t m;
            glyph_matrix(pen.s, x, &m);
            zeltra_path_add_path(path, entry->path, &m);
        }
        pen.advance(entry);
    });
    return path;
}

zeltra_path_t* zeltra_font_get_text_path(const zeltra_font_t* font, const char* utf8)
{
    return zeltra_font_get_textn_path(font, utf8, text_length(utf8));
}
