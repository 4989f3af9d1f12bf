// zeltra-jpeg.cpp - the check a JPEG file passes before its decoder sees it.
//
// stb_image's JPEG decoder (zeltra-image.cpp) trusts what a file declares:
// a Huffman table of more than 256 codes is written past its arrays, a
// code no table defines is looked up outside them, a scan that uses a
// table or a quantizer never defined reads memory never written, a run of
// zeros past the end of a block indexes beyond it, and entropy-coded data
// that stops short at a marker drives its bit count negative and its next
// shift past 32 bits.  This unit reads the file as the decoder will: the
// same markers in the same order, and the entropy-coded data of every scan
// code by code, with a bit reader that fills itself exactly as the
// decoder's does (so that both meet each marker at the same byte).  A file
// passes when every segment is well formed and lies within the file, every
// table a scan uses is defined and valid, every block of every component
// is decoded, every code is a code of its table, every coefficient index
// stays within its band, and no scan needs a bit its data does not hold.
// What passes is read by the decoder within its arrays and its shifts; the
// pixels of a file with absurd coefficients may still be noise (the
// decoder's arithmetic wraps, see CMakeLists.txt), never undefined.
//
// Baseline and progressive files of 8-bit samples with one or three
// components are accepted; extended, lossless, hierarchical, arithmetic-
// coded and four-component files are refused.  The checks follow the
// reads of stb_image v2.27 (cmake/zeltra-inputs.cmake pins that header).
#include "zeltra-private.h"

namespace {

constexpr int kNoMarker = 0xFF; // the decoder's "no marker pending"

// A Huffman table as the decoder builds it from a DHT segment: canonical
// codes, counted by length.
struct Huffman {
    bool defined = false;
    uint16_t count[17] = {};   // codes of each length 1..16
    uint32_t first[17] = {};   // the first code of each length
    uint16_t symbol[17] = {};  // index in values of that first code
    uint8_t values[256] = {};
};

struct Component {
    int id = 0, h = 1, v = 1, tq = 0;
    int width = 0, height = 0;   // in pixels, as the decoder counts them
    int blocks_w = 0, blocks_h = 0; // blocks stored (whole MCUs)
    int dc = 0, ac = 0;          // tables of the current scan
    bool scanned = false;        // baseline: in a scan; progressive: in a first DC scan
    bool whole_mcus = false;     // progressive: in an interleaved first DC scan
    // Progressive files: for each stored block, which coefficients (in
    // zigzag order) are non-zero, as refinement scans read a bit for each.
    uint64_t* nonzero = nullptr;
};

struct Jpeg {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    // The entropy decoder's bit reader: `bits` counts the bits of the file
    // in `buffer` (the decoder's count also counts the zeros it feeds after
    // a marker; a file that needs those is refused).
    uint32_t buffer = 0;
    int bits = 0;
    bool nomore = false;
    int marker = kNoMarker;

    bool progressive = false;
    int height = 0, components = 0;
    Component comp[3];
    int mcu_x = 0, mcu_y = 0;
    Huffman dc_tables[4], ac_tables[4];
    bool quantizer[4] = {};
    int restart_interval = 0;

    // The current scan.
    int scan_n = 0, order[3] = {};
    int ss = 0, se = 0, ah = 0, al = 0;
    int todo = 0, eob_run = 0;

    Jpeg(const uint8_t* d, size_t s) : data(d), size(s) {}
    ~Jpeg()
    {
        for (Component& c : comp)
            free(c.nonzero);
    }
    Jpeg(const Jpeg&) = delete;
    Jpeg& operator=(const Jpeg&) = delete;

    // Bytes as the decoder reads them: 0 past the end.
    int get8() { return pos < size ? data[pos++] : 0; }
    int get16() { const int hi = get8(); return hi << 8 | get8(); }
    bool within(size_t count) const { return count <= size - pos; }

    int get_marker()
    {
        if (marker != kNoMarker) {
            const int x = marker;
            marker = kNoMarker;
            return x;
        }
        int x = get8();
        if (x != 0xFF)
            return kNoMarker;
        while (x == 0xFF)
            x = get8();
        return x;
    }

    bool segments_before_frame();
    bool segment(int m);
    bool quantizers(int length);
    bool huffman_tables(int length);
    bool frame(int m);
    bool scan_header();
    bool scan();

    // ---- the entropy decoder's reads ----

    // Fills the buffer as the decoder does: to more than 24 bits, or up to
    // a marker.  Data running into the end of the file is refused here: the
    // decoder would go on with zeros and then fail for want of a marker.
    bool grow()
    {
        do {
            if (nomore)
                return true;
            if (pos >= size)
                return false;
            const uint32_t b = data[pos++];
            if (b == 0xFF) {
                int c;
                do {
                    if (pos >= size)
                        return false;
                    c = data[pos++];
                } while (c == 0xFF);
                if (c != 0) {
                    marker = c;
                    nomore = true;
                    return true;
                }
            }
            buffer |= b << (24 - bits);
            bits += 8;
        } while (bits <= 24);
        return true;
    }
    bool consume(int n)
    {
        if (bits < n)
            return false;
        buffer <<= n;
        bits -= n;
        return true;
    }
    // n (1 to 16) raw bits, into *value.
    bool get_bits(int n, int* value)
    {
        if (bits < n && !grow())
            return false;
        *value = static_cast<int>(buffer >> (32 - n));
        return consume(n);
    }
    bool get_bit()
    {
        if (bits < 1 && !grow())
            return false;
        return consume(1);
    }
    // One code of the table; its symbol in *value.
    bool decode(const Huffman& table, int* value)
    {
        if (bits < 16 && !grow())
            return false;
        const uint32_t top = buffer >> 16;
        for (int length = 1; length <= 16; ++length) {
            const uint32_t offset = (top >> (16 - length)) - table.first[length];
            if (offset < table.count[length]) {
                *value = table.values[table.symbol[length] + offset];
                return consume(length);
            }
        }
        return false; // not a code of the table
    }
    bool top_up()
    {
        return bits >= 16 || grow();
    }
    // The band run of 2^r + (r more bits) - 1 blocks after this one, at
    // most the `left` blocks of the scan.
    bool read_eob_run(int r, int left)
    {
        int extra = 0;
        if (r && !get_bits(r, &extra))
            return false;
        eob_run = (1 << r) + extra - 1;
        return eob_run <= left;
    }

    bool block_baseline(const Component& c);
    bool block_dc(Component& c, size_t block);
    bool block_ac_first(Component& c, size_t block, int left);
    bool block_ac_refine(Component& c, size_t block, int left);
    bool block(Component& c, int x, int y, int left);
    bool end_of_mcu(bool last);
    void reset()
    {
        buffer = 0;
        bits = 0;
        nomore = false;
        marker = kNoMarker;
        todo = restart_interval ? restart_interval : 0x7FFFFFFF;
        eob_run = 0;
    }
};

bool Jpeg::segments_before_frame()
{
    if (get_marker() != 0xD8)
        return false; // no SOI
    int m = get_marker();
    while (m != 0xC0 && m != 0xC1 && m != 0xC2) {
        if (!segment(m))
            return false;
        m = get_marker();
        while (m == kNoMarker) { // the decoder skips stray bytes here
            if (pos >= size)
                return false;
            m = get_marker();
        }
    }
    return frame(m);
}

// The segments the decoder reads anywhere (DRI, DQT, DHT, APPn, COM); any
// other marker is refused, as the decoder refuses it.
bool Jpeg::segment(int m)
{
    if (!within(2))
        return false;
    const int length = get16();
    if (length < 2 || !within(static_cast<size_t>(length - 2)))
        return false;
    if (m == 0xDD) {
        if (length != 4)
            return false;
        restart_interval = get16();
        return true;
    }
    if (m == 0xDB)
        return quantizers(length - 2);
    if (m == 0xC4)
        return huffman_tables(length - 2);
    if ((m >= 0xE0 && m <= 0xEF) || m == 0xFE) {
        pos += static_cast<size_t>(length - 2);
        return true;
    }
    return false;
}

bool Jpeg::quantizers(int length)
{
    while (length > 0) {
        const int q = get8(), precision = q >> 4, table = q & 15;
        if (precision > 1 || table > 3)
            return false;
        const int bytes = precision ? 129 : 65;
        if (length < bytes)
            return false;
        pos += static_cast<size_t>(bytes - 1);
        quantizer[table] = true;
        length -= bytes;
    }
    return true;
}

bool Jpeg::huffman_tables(int length)
{
    while (length > 0) {
        if (length < 17)
            return false;
        const int q = get8(), kind = q >> 4, index = q & 15;
        if (kind > 1 || index > 3)
            return false;
        Huffman& t = kind ? ac_tables[index] : dc_tables[index];
        int n = 0;
        uint32_t code = 0;
        for (int i = 1; i <= 16; ++i) {
            t.count[i] = static_cast<uint16_t>(get8());
            t.first[i] = code;
            t.symbol[i] = static_cast<uint16_t>(n);
            n += t.count[i];
            code += t.count[i];
            if (n > 256 || code > (uint32_t(1) << i))
                return false; // more codes than the arrays hold, or than the length allows
            code <<= 1;
        }
        length -= 17;
        if (length < n)
            return false;
        for (int i = 0; i < n; ++i) {
            const int value = get8();
            // A DC symbol is a difference's size (11 bits at most for 8-bit
            // samples); an AC symbol a run and a coefficient's size (10 bits
            // at most), or with size 0 an end of block or band.
            if (kind ? (value & 15) > 10 : value > 11)
                return false;
            t.values[i] = static_cast<uint8_t>(value);
        }
        t.defined = true;
        length -= n;
    }
    return true;
}

bool Jpeg::frame(int m)
{
    if (m == 0xC1)
        return false; // extended sequential: not read
    progressive = m == 0xC2;
    if (!within(8))
        return false;
    const int length = get16();
    const int precision = get8();
    height = get16();
    const int width = get16();
    components = get8();
    if (precision != 8 || (components != 1 && components != 3) || length != 8 + 3 * components ||
        !within(static_cast<size_t>(3 * components)))
        return false;
    if (width < 1 || height < 1 || width > kImageMaxSide || height > kImageMaxSide ||
        static_cast<int64_t>(width) * height > kImageMaxPixels)
        return false;
    int h_max = 1, v_max = 1, units = 0;
    for (int i = 0; i < components; ++i) {
        Component& c = comp[i];
        c.id = get8();
        const int q = get8();
        c.h = q >> 4;
        c.v = q & 15;
        c.tq = get8();
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.tq > 3)
            return false;
        for (int j = 0; j < i; ++j)
            if (comp[j].id == c.id)
                return false; // a scan could name only the first of the two
        h_max = c.h > h_max ? c.h : h_max;
        v_max = c.v > v_max ? c.v : v_max;
        units += c.h * c.v;
    }
    if (components > 1 && units > 10)
        return false; // more blocks in an MCU than the format allows
    mcu_x = (width + 8 * h_max - 1) / (8 * h_max);
    mcu_y = (height + 8 * v_max - 1) / (8 * v_max);
    for (int i = 0; i < components; ++i) {
        Component& c = comp[i];
        if (h_max % c.h || v_max % c.v)
            return false; // the decoder's resamplers scale by whole factors
        c.width = (width * c.h + h_max - 1) / h_max;
        c.height = (height * c.v + v_max - 1) / v_max;
        c.blocks_w = mcu_x * c.h;
        c.blocks_h = mcu_y * c.v;
    }
    return true;
}

bool Jpeg::scan_header()
{
    if (!within(3))
        return false;
    const int length = get16();
    scan_n = get8();
    if (scan_n < 1 || scan_n > components || length != 6 + 2 * scan_n ||
        !within(static_cast<size_t>(length - 3)))
        return false;
    int units = 0;
    for (int i = 0; i < scan_n; ++i) {
        const int id = get8(), q = get8();
        int which = 0;
        while (which < components && comp[which].id != id)
            ++which;
        if (which == components)
            return false;
        for (int j = 0; j < i; ++j)
            if (order[j] == which)
                return false;
        Component& c = comp[which];
        c.dc = q >> 4;
        c.ac = q & 15;
        if (c.dc > 3 || c.ac > 3)
            return false;
        order[i] = which;
        units += c.h * c.v;
    }
    ss = get8();
    se = get8();
    const int a = get8();
    ah = a >> 4;
    al = a & 15;
    if (scan_n > 1 && units > 10)
        return false;
    if (!progressive) {
        if (ss != 0 || ah != 0 || al != 0)
            return false;
        se = 63; // as the decoder takes it
    } else {
        // A DC scan or an AC band of one component; successive
        // approximation refines by one bit at a time.
        if (se > 63 || ss > se || (ss == 0) != (se == 0) || (ss > 0 && scan_n != 1) || ah > 13 || al > 13 ||
            (ah != 0 && al != ah - 1))
            return false;
    }
    for (int i = 0; i < scan_n; ++i) {
        Component& c = comp[order[i]];
        if (!quantizer[c.tq])
            return false;
        const bool first_dc = progressive && ss == 0 && ah == 0;
        if ((!progressive || first_dc) && !dc_tables[c.dc].defined)
            return false;
        if ((!progressive || ss > 0) && !ac_tables[c.ac].defined)
            return false;
        // Coefficients read before they are written: the first DC scan
        // clears a block, and covers whole MCUs only when interleaved.
        if (progressive && !first_dc && (!c.scanned || (scan_n > 1 && !c.whole_mcus)))
            return false;
        if (progressive && ss > 0 && !c.nonzero) {
            c.nonzero = static_cast<uint64_t*>(
                calloc(static_cast<size_t>(c.blocks_w) * c.blocks_h, sizeof(uint64_t)));
            if (!c.nonzero)
                return false;
        }
    }
    return true;
}

bool Jpeg::block_baseline(const Component& c)
{
    int t = 0, value = 0;
    if (!top_up() || !decode(dc_tables[c.dc], &t) || (t && !get_bits(t, &value)))
        return false;
    for (int k = 1; k < 64;) {
        int rs = 0;
        if (!top_up() || !decode(ac_tables[c.ac], &rs))
            return false;
        const int s = rs & 15, r = rs >> 4;
        if (s == 0) {
            if (rs == 0)
                break; // end of block
            if (rs != 0xF0)
                return false;
            k += 16;
            if (k > 64)
                return false;
        } else {
            k += r;
            if (k > 63 || !get_bits(s, &value))
                return false;
            ++k;
        }
    }
    return true;
}

bool Jpeg::block_dc(Component& c, size_t block)
{
    if (!top_up())
        return false;
    if (ah != 0)
        return get_bit();
    if (c.nonzero)
        c.nonzero[block] = 0; // the decoder clears the whole block
    int t = 0, value = 0;
    return decode(dc_tables[c.dc], &t) && (!t || get_bits(t, &value));
}

// `left`: the blocks after this one that an end-of-band run may cover (to
// the end of the scan or of the restart interval).
bool Jpeg::block_ac_first(Component& c, size_t block, int left)
{
    if (eob_run) {
        --eob_run;
        return true;
    }
    uint64_t& nonzero = c.nonzero[block];
    for (int k = ss; k <= se;) {
        int rs = 0;
        if (!top_up() || !decode(ac_tables[c.ac], &rs))
            return false;
        const int s = rs & 15, r = rs >> 4;
        if (s == 0) {
            if (r < 15)
                return read_eob_run(r, left);
            k += 16;
            if (k > se + 1)
                return false;
        } else {
            k += r;
            int value = 0;
            if (k > se || !get_bits(s, &value))
                return false;
            // The decoder stores the signed value shifted into a short:
            // high bits may shift out and leave 0.
            const uint32_t magnitude = value < (1 << (s - 1)) ? uint32_t(value) + 1 - (uint32_t(1) << s) : uint32_t(value);
            const uint64_t bit = uint64_t(1) << k;
            nonzero = ((magnitude << al) & 0xFFFF) ? nonzero | bit : nonzero & ~bit;
            ++k;
        }
    }
    return true;
}

bool Jpeg::block_ac_refine(Component& c, size_t block, int left)
{
    uint64_t& nonzero = c.nonzero[block];
    if (eob_run) {
        --eob_run;
        for (int k = ss; k <= se; ++k)
            if ((nonzero >> k & 1) && !get_bit())
                return false;
        return true;
    }
    for (int k = ss; k <= se;) {
        int rs = 0;
        if (!decode(ac_tables[c.ac], &rs))
            return false;
        int s = rs & 15, r = rs >> 4;
        if (s == 0) {
            if (r < 15) {
                if (!read_eob_run(r, left))
                    return false;
                r = 64; // to the end of the band
            }
        } else if (s != 1 || !get_bit()) { // a new coefficient of 1 and its sign
            return false;
        }
        // Correction bits for the non-zero coefficients passed; the new one
        // goes to the r-th zero coefficient.
        while (k <= se) {
            const uint64_t bit = uint64_t(1) << k++;
            if (nonzero & bit) {
                if (!get_bit())
                    return false;
            } else if (r == 0) {
                if (s)
                    nonzero |= bit;
                break;
            } else {
                --r;
            }
        }
    }
    return true;
}

bool Jpeg::block(Component& c, int x, int y, int left)
{
    if (!progressive)
        return block_baseline(c);
    const size_t index = static_cast<size_t>(y) * c.blocks_w + x;
    if (ss == 0)
        return block_dc(c, index);
    return ah == 0 ? block_ac_first(c, index, left) : block_ac_refine(c, index, left);
}

// After each MCU the decoder counts down the restart interval; at its end
// it looks for a restart marker and, when it finds none, stops the scan
// with the rest of its blocks never written.  That is refused unless the
// scan is complete.
bool Jpeg::end_of_mcu(bool last)
{
    if (--todo > 0)
        return true;
    if (bits < 24 && !grow())
        return false;
    if (marker < 0xD0 || marker > 0xD7)
        return last;
    reset();
    return true;
}

bool Jpeg::scan()
{
    reset();
    if (scan_n == 1) {
        // One component: its blocks in rows, each an MCU; as many as its
        // pixels need, not the whole MCUs of an interleaved scan.
        Component& c = comp[order[0]];
        const int w = (c.width + 7) >> 3, h = (c.height + 7) >> 3;
        const int64_t total = static_cast<int64_t>(w) * h;
        for (int64_t n = 0; n < total; ++n) {
            const int64_t rest = total - n - 1;
            const int left = static_cast<int>(rest < todo - 1 ? rest : todo - 1);
            if (!block(c, static_cast<int>(n % w), static_cast<int>(n / w), left) || !end_of_mcu(rest == 0))
                return false;
        }
    } else {
        for (int j = 0; j < mcu_y; ++j)
            for (int i = 0; i < mcu_x; ++i) {
                for (int k = 0; k < scan_n; ++k) {
                    Component& c = comp[order[k]];
                    for (int y = 0; y < c.v; ++y)
                        for (int x = 0; x < c.h; ++x)
                            if (!block(c, i * c.h + x, j * c.v + y, 0))
                                return false;
                }
                if (!end_of_mcu(j == mcu_y - 1 && i == mcu_x - 1))
                    return false;
            }
    }
    for (int k = 0; k < scan_n; ++k)
        if (!progressive || (ss == 0 && ah == 0)) {
            comp[order[k]].scanned = true;
            comp[order[k]].whole_mcus |= scan_n > 1;
        }
    // Where no marker ended the data, the decoder looks for the next 0xFF.
    if (marker == kNoMarker)
        while (pos < size)
            if (get8() == 0xFF) {
                marker = get8();
                break;
            }
    return true;
}

} // namespace

bool zeltra_jpeg_check(const unsigned char* data, int size)
{
    if (!data || size <= 0)
        return false;
    Jpeg j(data, static_cast<size_t>(size));
    if (!j.segments_before_frame())
        return false;
    for (int m = j.get_marker(); m != 0xD9; m = j.get_marker()) {
        if (m == 0xDA) {
            if (!j.scan_header() || !j.scan())
                return false;
        } else if (m == 0xDC) { // DNL: the decoder checks it against the frame
            if (!j.within(4) || j.get16() != 4 || j.get16() != j.height)
                return false;
        } else if (!j.segment(m)) {
            return false;
        }
    }
    for (int i = 0; i < j.components; ++i)
        if (!j.comp[i].scanned)
            return false; // a component never decoded
    return true;
}
