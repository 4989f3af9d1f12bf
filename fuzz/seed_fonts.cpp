// Writes the hand-built seeds of the font harness: fonts with the
// structures the real seeds lack (a CID-keyed CFF font with FDSelect, a
// kern table, nested composites, a format 12 cmap).
//   fuzz_seed_fonts fuzz/corpus/font
#include "../tests/font_builder.h"

#include <stdio.h>

namespace {

// Builds four small fonts in memory and writes them to the folder given as the first argument, or
// to the default one. One TrueType font is saved twice, first with a kern table added and then
// with its cmap replaced, so the second file carries the kern table too. One set of charstrings
// then fills both CFF fonts. A file that cannot be opened is skipped silently.
void save(const std::string& name, const zt::bytes_t& bytes)
{
    FILE* f = fopen(name.c_str(), "wb");
    if (!f)
        return;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    printf("%s %zu\n", name.c_str(), bytes.size());
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : "fuzz/corpus/font";
    const zt::bytes_t triangle = zt::simple_glyph({{{100, 0}, {300, 600}, {500, 0}}, {{0, 0}, {50, 50}, {90, 0}}}, true);

    zt::font_builder_t tt = zt::truetype_font(
        {triangle, zt::composite_glyph({{1, 10, 20}, {1, -100, 0, 0.5}}), zt::composite_glyph({{2, 3, 4}, {1, 0, 0}})});
    zt::bytes_t& kern = tt.tables["kern"];
    zt::put16(kern, 0), zt::put16(kern, 1);
    // The subtable length counts its 14 header bytes and two 6-byte pairs: 14 + 2 * 6 = 26.
    zt::put16(kern, 0), zt::put16(kern, 26), zt::put16(kern, 1);
    zt::put16(kern, 2), zt::put16(kern, 12), zt::put16(kern, 1), zt::put16(kern, 0);
    // Pairs stay sorted by left, then right glyph, because readers may use a binary search; -50 is
    // stored as the word 0xFFCE.
    zt::put16(kern, 1), zt::put16(kern, 2), zt::put16(kern, uint32_t(-50));
    zt::put16(kern, 2), zt::put16(kern, 3), zt::put16(kern, 40);
    save(folder + "/built-composite-kern.ttf", tt.bytes());

    zt::bytes_t& cmap = tt.tables["cmap"];
    cmap.clear();
    zt::put16(cmap, 0), zt::put16(cmap, 1);
    zt::put16(cmap, 3), zt::put16(cmap, 10), zt::put32(cmap, 12);
    // Length 40 is the 16-byte header plus two 12-byte groups, which must ascend by character
    // code.
    zt::put16(cmap, 12), zt::put16(cmap, 0), zt::put32(cmap, 40), zt::put32(cmap, 0), zt::put32(cmap, 2);
    zt::put32(cmap, 'A'), zt::put32(cmap, 'C'), zt::put32(cmap, 1);
    zt::put32(cmap, 0x1F600), zt::put32(cmap, 0x1F600), zt::put32(cmap, 2);
    save(folder + "/built-format12.ttf", tt.bytes());

    zt::bytes_t box, local_call, global_call, curves, subr;
    for (zt::bytes_t* b : {&box, &local_call, &global_call, &curves})
        zt::cs_int(*b, 100), zt::cs_int(*b, 0), b->push_back(0x15);
    // Only three corners are drawn, (100, 0), (500, 0) and (500, 600); the contour is closed
    // implicitly.
    zt::cs_int(box, 400), zt::cs_int(box, 0), zt::cs_int(box, 0), zt::cs_int(box, 600), box.push_back(0x05);
    box.push_back(0x0E);
    zt::cs_int(subr, 200), zt::cs_int(subr, 600), zt::cs_int(subr, 200), zt::cs_int(subr, -600), subr.push_back(0x05);
    subr.push_back(0x0B);
    // With fewer than 1240 subroutines the reader adds a bias of 107 to the operand, so -107 calls
    // number 0.
    zt::cs_int(local_call, -107), local_call.push_back(0x0A), local_call.push_back(0x0E);
    zt::cs_int(global_call, -107), global_call.push_back(0x1D), global_call.push_back(0x0E);
    // hints and a hintmask, then the curve operators and flex.
    for (int v : {10, 20, 30, 40})
        zt::cs_int(curves, v);
    // Four operands declare two stems, so hintmask is followed by exactly one mask byte.
    curves.push_back(0x01), curves.push_back(0x13), curves.push_back(0xFF);
    for (int v : {10, 20, 30, 40, 50, 60})
        zt::cs_int(curves, v);
    curves.push_back(0x08);
    for (int v : {10, 20, 30, 40})
        zt::cs_int(curves, v);
    curves.push_back(0x1E);
    for (int v : {10, 20, 30, 40, 50})
        zt::cs_int(curves, v);
    curves.push_back(0x1B);
    for (int v : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 50})
        zt::cs_int(curves, v);
    curves.push_back(0x0C), curves.push_back(0x23);
    // The 0xFF prefix marks a 16.16 number: 0x00018000 is 1.5, so the line runs by (1.5, 7).
    curves.push_back(0xFF), zt::put32(curves, 0x00018000), zt::cs_int(curves, 7), curves.push_back(0x05);
    curves.push_back(0x0E);
    save(folder + "/built-cff.otf", zt::cff_font({box, local_call, global_call, curves}, {subr}, {subr}).bytes());
    save(folder + "/built-cid.otf", zt::cff_font({box, local_call, global_call, curves}, {subr}, {subr}, true).bytes());
    return 0;
}
